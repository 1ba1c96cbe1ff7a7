// The one catalogue of the errors Ornivel's front ends report: every error
// identifier a caller can catch (the plug-ins' and their help files', ornivel
// serve's API's and the page's), and the conditions the R and Python packages
// signal, each with the front ends that raise it and its cause.
//
// The plug-ins' catalogues (mex/), the server and the page take their
// identifiers from here; the guide's reference of errors is printed from this
// table (list_errors.cpp); a test holds every identifier spelled anywhere in
// the sources, the R package's condition classes and the Python package's
// exceptions to it. An identifier is part of the interface callers rely on:
// never respell one.
#ifndef ORNIVEL_ERRORS_H
#define ORNIVEL_ERRORS_H

namespace ornivel::errors {

// The identifiers, one constant each; the front ends name the constant.
// Ornivel, the boundary's plug-in (and the server, for the same faults).
inline constexpr char kNotEnoughInputs[] = "Ornivel:notEnoughInputs";
inline constexpr char kTooManyOutputs[] = "Ornivel:tooManyOutputs";
inline constexpr char kInvalidInputType[] = "Ornivel:invalidInputType";
inline constexpr char kInvalidPopulationSize[] = "Ornivel:invalidPopulationSize";
inline constexpr char kSplitCountOutOfRange[] = "Ornivel:splitCountOutOfRange";
inline constexpr char kTooFewWeights[] = "Ornivel:tooFewWeights";
inline constexpr char kOutOfMemory[] = "Ornivel:outOfMemory";
inline constexpr char kInterrupted[] = "Ornivel:interrupted";
inline constexpr char kPluginNotFound[] = "Ornivel:pluginNotFound";
// OrnivelPlan, the plan's characteristics.
inline constexpr char kPlanNotEnoughInputs[] = "OrnivelPlan:notEnoughInputs";
inline constexpr char kPlanTooManyInputs[] = "OrnivelPlan:tooManyInputs";
inline constexpr char kPlanTooManyOutputs[] = "OrnivelPlan:tooManyOutputs";
inline constexpr char kPlanInvalidInputType[] = "OrnivelPlan:invalidInputType";
inline constexpr char kPlanInvalidPopulationSize[] = "OrnivelPlan:invalidPopulationSize";
inline constexpr char kPlanSplitCountOutOfRange[] = "OrnivelPlan:splitCountOutOfRange";
inline constexpr char kPlanInvalidSampleSize[] = "OrnivelPlan:invalidSampleSize";
inline constexpr char kPlanInvalidMarkedCount[] = "OrnivelPlan:invalidMarkedCount";
inline constexpr char kPlanTooFewWeights[] = "OrnivelPlan:tooFewWeights";
inline constexpr char kPlanOutOfMemory[] = "OrnivelPlan:outOfMemory";
inline constexpr char kPlanComputationFailed[] = "OrnivelPlan:computationFailed";
inline constexpr char kPlanInterrupted[] = "OrnivelPlan:interrupted";
inline constexpr char kPlanPluginNotFound[] = "OrnivelPlan:pluginNotFound";
// OrnivelPrior, the prior weights of a statement of what is known.
inline constexpr char kPriorNotEnoughInputs[] = "OrnivelPrior:notEnoughInputs";
inline constexpr char kPriorTooManyOutputs[] = "OrnivelPrior:tooManyOutputs";
inline constexpr char kPriorInvalidInputType[] = "OrnivelPrior:invalidInputType";
inline constexpr char kPriorInvalidPopulationSize[] = "OrnivelPrior:invalidPopulationSize";
inline constexpr char kPriorSplitCountOutOfRange[] = "OrnivelPrior:splitCountOutOfRange";
inline constexpr char kPriorUnknownMethod[] = "OrnivelPrior:unknownMethod";
inline constexpr char kPriorInvalidParameterCount[] = "OrnivelPrior:invalidParameterCount";
inline constexpr char kPriorInvalidParameter[] = "OrnivelPrior:invalidParameter";
inline constexpr char kPriorUnreachablePrior[] = "OrnivelPrior:unreachablePrior";
inline constexpr char kPriorOutOfMemory[] = "OrnivelPrior:outOfMemory";
inline constexpr char kPriorPluginNotFound[] = "OrnivelPrior:pluginNotFound";
// ornivel serve's API.
inline constexpr char kBadRequest[] = "Ornivel:badRequest";
inline constexpr char kBodyTooLarge[] = "Ornivel:bodyTooLarge";
inline constexpr char kBusy[] = "Ornivel:busy";
inline constexpr char kForbiddenHost[] = "Ornivel:forbiddenHost";
inline constexpr char kNotFound[] = "Ornivel:notFound";
inline constexpr char kInternalError[] = "Ornivel:internalError";
inline constexpr char kInvalidFormat[] = "Ornivel:invalidFormat";
inline constexpr char kConverterMissing[] = "Ornivel:converterMissing";
inline constexpr char kPopulationAboveServerLimit[] = "Ornivel:populationAboveServerLimit";
inline constexpr char kTooManyWeights[] = "Ornivel:tooManyWeights";
inline constexpr char kInvalidSampleSize[] = "Ornivel:invalidSampleSize";
inline constexpr char kInvalidMarkedCounts[] = "Ornivel:invalidMarkedCounts";
inline constexpr char kInvalidPrior[] = "Ornivel:invalidPrior";
inline constexpr char kInvalidPopulation[] = "Ornivel:invalidPopulation";
inline constexpr char kInvalidSeed[] = "Ornivel:invalidSeed";
inline constexpr char kInvalidWorksheet[] = "Ornivel:invalidWorksheet";
inline constexpr char kInvalidFindings[] = "Ornivel:invalidFindings";
inline constexpr char kInvalidLevel[] = "Ornivel:invalidLevel";
inline constexpr char kInvalidAttributeInput[] = "Ornivel:invalidAttributeInput";
inline constexpr char kNoAttributeSampleSize[] = "Ornivel:noAttributeSampleSize";
inline constexpr char kInvalidMusInput[] = "Ornivel:invalidMusInput";
inline constexpr char kNoMusSampleSize[] = "Ornivel:noMusSampleSize";
inline constexpr char kMusPopulationRefused[] = "Ornivel:musPopulationRefused";
// The page, for an answer of the server it cannot read.
inline constexpr char kHttp[] = "Ornivel:http";

// The front ends that raise an identifier, as bits of Entry::raisedBy. The
// plug-ins run alike in a host and in GNU Octave. The R and Python packages
// raise an entry when it names their condition class or exception.
enum FrontEnd : unsigned {
  kBoundaryPlugin = 1u << 0,  // Ornivel
  kPlanPlugin = 1u << 1,      // OrnivelPlan
  kPriorPlugin = 1u << 2,     // OrnivelPrior
  kHelpFile = 1u << 3,        // a plug-in's help file (Ornivel.m, ...), called in its place
  kServer = 1u << 4,          // ornivel serve's API
  kPage = 1u << 5,            // the page ornivel serve shows, for the errors it words itself
};

struct Entry {
  // The identifier a caller catches; null for a condition only the R or
  // Python package signals, with no identifier of its own.
  const char* identifier;
  unsigned raisedBy;  // FrontEnd bits
  // The R package's condition class (beside "ornivel_error"), or null.
  const char* rCondition;
  // What the Python package raises for the same fault, or null.
  const char* pythonException;
  // The fault a refused row of a Python grid records (ornivel.grid, python
  // -m ornivel grid) in its error column, or null; the R class's name where
  // R has one.
  const char* gridFault;
  // What the user did, and what was expected: one sentence.
  const char* cause;
};

inline constexpr Entry kCatalogue[] = {
    // Ornivel(N, limitPercent, oddsPercent[, weights]).
    {kNotEnoughInputs, kBoundaryPlugin, nullptr, nullptr, nullptr,
     "The plug-in was called with fewer than the three inputs N, limitPercent and oddsPercent."},
    {kTooManyOutputs, kBoundaryPlugin, nullptr, nullptr, nullptr,
     "More than one output was asked for; the plug-in returns the boundary only."},
    {kInvalidInputType, kBoundaryPlugin | kServer, "ornivel_invalid_input_type", "TypeError",
     "ornivel_invalid_input_type",
     "An input (N, limitPercent, oddsPercent or the weights; a field of a request) is empty, not "
     "a number (text, a cell, a structure, a function, an object), complex or sparse; a real "
     "number or an array of them was expected."},
    {kInvalidPopulationSize, kBoundaryPlugin | kServer, "ornivel_invalid_population_size",
     "ValueError", "ornivel_invalid_population_size",
     "The population size N is not a number, is infinite, is less than 1 item or exceeds "
     "2147483647; a whole number of items from 1 to 2147483647 was expected."},
    {kSplitCountOutOfRange, kBoundaryPlugin | kServer, "ornivel_split_count_out_of_range",
     "ValueError", "ornivel_split_count_out_of_range",
     "limitPercent is not a number, or the split count c = floor(N x limitPercent / 100) lies "
     "outside -1..N; a limit from which c lies in -1..N was expected."},
    {kTooFewWeights, kBoundaryPlugin | kServer, "ornivel_too_few_weights", "ValueError",
     "ornivel_too_few_weights",
     "The prior weights hold fewer than N + 1 values; one weight for each K = 0..N was "
     "expected."},
    {kOutOfMemory, kBoundaryPlugin | kServer, "ornivel_out_of_memory", "MemoryError",
     "ornivel_out_of_memory",
     "The call needs more memory than the machine has available (free memory and swap), so it "
     "was refused at once with the figures, or memory ran out during it; a smaller N, or a "
     "machine with more memory, is needed."},
    {kInterrupted, kBoundaryPlugin | kServer, nullptr, "KeyboardInterrupt", nullptr,
     "The call was stopped (Ctrl-C in GNU Octave; in ornivel serve, DELETE /api/jobs/ID, which "
     "the page's Cancel sends, answered 409) and its result dropped; the R package ends such a "
     "call with R's own interrupt."},
    {kPluginNotFound, kHelpFile, nullptr, nullptr, nullptr,
     "Ornivel.m was called in place of the plug-in because the compiled plug-in file is not "
     "beside it; the plug-in file for this host was expected on the path."},
    // OrnivelPlan(N, limitPercent, oddsPercent, n, K[, weights]).
    {kPlanNotEnoughInputs, kPlanPlugin, nullptr, nullptr, nullptr,
     "The plug-in was called with fewer than the five inputs N, limitPercent, oddsPercent, n "
     "and K."},
    {kPlanTooManyInputs, kPlanPlugin, nullptr, nullptr, nullptr,
     "The plug-in was called with more than six inputs; the weights are the last."},
    {kPlanTooManyOutputs, kPlanPlugin, nullptr, nullptr, nullptr,
     "More than two outputs were asked for; the plug-in returns p and asn."},
    {kPlanInvalidInputType, kPlanPlugin, "ornivel_invalid_input_type", "TypeError", nullptr,
     "An input is not a real, full numeric or logical array, or is empty (only n may be [])."},
    {kPlanInvalidPopulationSize, kPlanPlugin, "ornivel_invalid_population_size", "ValueError",
     nullptr,
     "The population size N is not a number, is infinite, is less than 1 item or exceeds "
     "2147483647; a whole number of items from 1 to 2147483647 was expected."},
    {kPlanSplitCountOutOfRange, kPlanPlugin, "ornivel_split_count_out_of_range", "ValueError",
     nullptr,
     "limitPercent is not a number, or the split count c = floor(N x limitPercent / 100) lies "
     "outside -1..N."},
    {kPlanInvalidSampleSize, kPlanPlugin, "ornivel_sample_size_out_of_range", "ValueError", nullptr,
     "The largest number of draws n is not a whole number from 1 to N."},
    {kPlanInvalidMarkedCount, kPlanPlugin, "ornivel_marked_count_out_of_range", "ValueError",
     nullptr, "An element of K is not a whole number of marked items from 0 to N."},
    {kPlanTooFewWeights, kPlanPlugin, "ornivel_too_few_weights", "ValueError", nullptr,
     "The prior weights hold fewer than N + 1 values; one weight for each K = 0..N was "
     "expected."},
    {kPlanOutOfMemory, kPlanPlugin, "ornivel_out_of_memory", "MemoryError", nullptr,
     "The boundary or the plan's working memory cannot be had (a hopeless N is refused at "
     "once)."},
    {kPlanComputationFailed, kPlanPlugin, nullptr, nullptr, nullptr,
     "The plan's computation failed for a reason other than the inputs or the memory; the "
     "message says which."},
    {kPlanInterrupted, kPlanPlugin, nullptr, "KeyboardInterrupt", nullptr,
     "Ctrl-C during the call, in GNU Octave; the results were dropped."},
    {kPlanPluginNotFound, kHelpFile, nullptr, nullptr, nullptr,
     "OrnivelPlan.m was called in place of the plug-in because the compiled plug-in file is not "
     "beside it."},
    // OrnivelPrior(N, limitPercent, method, parameters...).
    {kPriorNotEnoughInputs, kPriorPlugin, nullptr, nullptr, nullptr,
     "The plug-in was called with fewer than the three inputs N, limitPercent and method."},
    {kPriorTooManyOutputs, kPriorPlugin, nullptr, nullptr, nullptr,
     "More than one output was asked for; the plug-in returns the weights only."},
    {kPriorInvalidInputType, kPriorPlugin, "ornivel_invalid_input_type", "TypeError", nullptr,
     "N, limitPercent or a parameter is not a non-empty, real, full numeric or logical array, or "
     "the method is not text."},
    {kPriorInvalidPopulationSize, kPriorPlugin, "ornivel_invalid_population_size", "ValueError",
     nullptr,
     "The population size N is not a number, is infinite, is less than 1 item or exceeds "
     "2147483647."},
    {kPriorSplitCountOutOfRange, kPriorPlugin, "ornivel_split_count_out_of_range", "ValueError",
     nullptr,
     "The split count c lies outside -1..N, or is -1 or N where the prior weighs both ranges "
     "(impartial, excess, expected)."},
    {kPriorUnknownMethod, kPriorPlugin, "ornivel_invalid_prior_method", "ValueError", nullptr,
     "The method is none of the known ways to state a prior (uniform, beta-binomial, sample, "
     "impartial, excess, expected)."},
    {kPriorInvalidParameterCount, kPriorPlugin, "ornivel_invalid_prior_parameter_count",
     "ValueError", nullptr, "The method was given too few or too many parameters."},
    {kPriorInvalidParameter, kPriorPlugin, "ornivel_invalid_prior_parameter", "ValueError", nullptr,
     "A parameter is out of its range, not a number or infinite (NA too, in R)."},
    {kPriorUnreachablePrior, kPriorPlugin, "ornivel_unreachable_prior", "ValueError", nullptr,
     "No prior of the family meets the statement (a confidence no earlier sample with that rate "
     "gives)."},
    {kPriorOutOfMemory, kPriorPlugin, "ornivel_out_of_memory", "MemoryError", nullptr,
     "The N + 1 weights cannot be had."},
    {kPriorPluginNotFound, kHelpFile, nullptr, nullptr, nullptr,
     "OrnivelPrior.m was called in place of the plug-in because the compiled plug-in file is "
     "not beside it."},
    // ornivel serve's API.
    {kBadRequest, kServer, nullptr, nullptr, nullptr,
     "The request could not be read as one the API takes: a body that is no JSON object, a name "
     "it does not know or of the wrong kind, the wrong method or Content-Type (405, 415), or an "
     "X-Ornivel-Job id the server did not issue or that is under way (400, 409)."},
    {kBodyTooLarge, kServer, nullptr, nullptr, nullptr,
     "The request's body is larger than the API call reads (413)."},
    {kBusy, kServer, nullptr, nullptr, nullptr,
     "Every place for a request is taken, every worker is busy and the queue is full, or this "
     "client has its share of them (503, with Retry-After where the front refuses); try again "
     "in a moment."},
    {kForbiddenHost, kServer, nullptr, nullptr, nullptr,
     "The request's Host is none of this machine's loopback names nor one given with "
     "--allow-host (403)."},
    {kNotFound, kServer, nullptr, nullptr, nullptr,
     "No page or API call has that address, no computation with that job id is under way, or "
     "the guide is not installed with the tool or has no such page (404)."},
    {kInternalError, kServer, nullptr, nullptr, nullptr,
     "The server failed to answer for a reason other than the request (500); the message says "
     "which."},
    {kInvalidFormat, kServer, nullptr, nullptr, nullptr,
     "The format asked for is none that this call writes; the message lists those it does."},
    {kConverterMissing, kServer, nullptr, nullptr, nullptr,
     "A .docx report needs pandoc or rsvg-convert, which the server's machine lacks (503); the "
     "message names the Debian package, and format html answers without it."},
    {kPopulationAboveServerLimit, kServer, nullptr, nullptr, nullptr,
     "populationSize is larger than this server computes (ornivel serve --max-population)."},
    {kTooManyWeights, kServer, nullptr, nullptr, nullptr,
     "The request holds more prior weights than N + 1."},
    {kInvalidSampleSize, kServer, "ornivel_sample_size_out_of_range", "ValueError",
     "ornivel_sample_size_out_of_range",
     "The sample size (the largest number of draws) is not a whole number from 1 to N."},
    {kInvalidMarkedCounts, kServer, "ornivel_marked_count_out_of_range", "ValueError", nullptr,
     "The marked counts are not an array of whole numbers of marked items from 0 to N, or hold "
     "more values than the server takes."},
    {kInvalidPrior, kServer, nullptr, "ValueError", "ornivel_invalid_prior",
     "The prior is no statement the server reads (a method and its parameters, as ornivel prior "
     "takes them), no prior meets it, or both a prior and weights were given."},
    {kInvalidPopulation, kServer | kPage, "ornivel_invalid_population", "ValueError", nullptr,
     "The population is no list of item ids the server reads (one id a line, none empty, none "
     "twice), or its size is not the population size given; the page words the same for a "
     "workbook's column of ids it cannot take."},
    {kInvalidSeed, kServer, "ornivel_invalid_seed", "ValueError", nullptr,
     "The seed is not a whole number from 0 to 18446744073709551615 (a number, or its "
     "digits as a text)."},
    {kInvalidWorksheet, kServer, nullptr, nullptr, nullptr,
     "The worksheet is no filled worksheet of this population and seed (its header, its columns "
     "or its rows)."},
    {kInvalidFindings, kServer, "ornivel_invalid_findings", "ValueError", nullptr,
     "The findings are not one verdict (marked or not) for each item drawn, in the order of the "
     "draws."},
    {kInvalidLevel, kServer, "ornivel_level_out_of_range", "ValueError", nullptr,
     "An evaluation's level is not strictly between 0 and 1, or a plan's confidencePercent not "
     "strictly between 0 and 100."},
    {kInvalidAttributeInput, kServer, "ornivel_invalid_attribute_input", "ValueError", nullptr,
     "A percentage or count of a fixed-size attribute plan is out of its range; the message "
     "names it."},
    {kNoAttributeSampleSize, kServer, "ornivel_no_attribute_sample_size", "ValueError", nullptr,
     "No sample size up to 100000 meets the attribute plan."},
    {kInvalidMusInput, kServer, "ornivel_invalid_mus_input", "ValueError", nullptr,
     "An amount, percentage, count, taint or argument of a monetary-unit plan, selection or "
     "evaluation is out of its range; the message names it."},
    {kNoMusSampleSize, kServer, "ornivel_no_mus_sample_size", "ValueError", nullptr,
     "No sample size up to 100000 meets the monetary-unit plan."},
    {kMusPopulationRefused, kServer, "ornivel_mus_population_refused", "ValueError", nullptr,
     "The population of book values was refused (a line or a value it cannot take); the "
     "message gives the line and the value."},
    // The page.
    {kHttp, kPage, nullptr, nullptr, nullptr,
     "The server answered the page with a status and a body the page cannot read (for instance "
     "a proxy's error page); the message gives the status."},
    // Conditions only the R and Python packages signal.
    {nullptr, 0, "ornivel_invalid_input_length", "TypeError", "ornivel_invalid_input_length",
     "n, limitPercent, oddsPercent or another single value was given as none or several "
     "values (in Python, the weights as no flat sequence)."},
    {nullptr, 0, "ornivel_no_marked_counts", "ValueError", nullptr,
     "The plan was asked for at no value of K; at least one was expected."},
    {nullptr, 0, "ornivel_grid_count_out_of_range", "ValueError", "ornivel_grid_count_out_of_range",
     "kGrid, the number of values of K of a plan's grid, is not a whole number of at least "
     "2."},
    {nullptr, 0, "ornivel_conflicting_k_arguments", "ValueError", nullptr,
     "Both k and kGrid (k and rate, for a sample size) were given; one of them was expected."},
    {nullptr, 0, "ornivel_duplicate_ids", "ValueError", nullptr,
     "An id of the population is given twice."},
    {nullptr, 0, "ornivel_invalid_id_column", "TypeError", nullptr,
     "idColumn names no column of the population's data frame, or the population is no data "
     "frame."},
    {nullptr, 0, "ornivel_population_size_mismatch", "ValueError", nullptr,
     "The population holds another number of items than n."},
    {nullptr, 0, "ornivel_findings_out_of_range", "ValueError", nullptr,
     "More findings were given than the population holds items."},
    {nullptr, 0, "ornivel_conflicting_findings_arguments", "ValueError", nullptr,
     "Both findings and drawn with marked were given, or neither, or only one of drawn and "
     "marked."},
    {nullptr, 0, "ornivel_drawn_out_of_range", "ValueError", nullptr,
     "drawn is not a number of items drawn from 0 to n."},
    {nullptr, 0, "ornivel_marked_out_of_range", "ValueError", nullptr,
     "marked is not a number of marked items from 0 to the number drawn."},
    {nullptr, 0, "ornivel_weights_not_usable", "ValueError", nullptr,
     "The evaluation was given prior weights that are not finite or are negative; finite, "
     "non-negative weights were expected."},
    {nullptr, 0, "ornivel_no_posterior_mass", "ValueError", nullptr,
     "The prior gives no weight to any K that these findings leave possible."},
    {nullptr, 0, "ornivel_power_out_of_range", "ValueError", nullptr,
     "The power asked of a sample size (R findSampleSize, Python find_sample_size) is not a "
     "probability above 0 and at most 1."},
    {nullptr, 0, "ornivel_conflicting_prior_arguments", "ValueError", nullptr,
     "Both a prior and weights were given; one of them was expected."},
    {nullptr, 0, "ornivel_prior_mismatch", "ValueError", nullptr,
     "The prior was made for another n or limitPercent than the call's."},
    {nullptr, 0, "ornivel_invalid_attribute_method", "ValueError", nullptr,
     "The method of an attribute plan is none of hypergeometric, binomial and poisson."},
    {nullptr, 0, "ornivel_invalid_mus_method", "ValueError", nullptr,
     "The method of a monetary-unit plan is none of poisson, binomial and hypergeometric."},
    {nullptr, 0, "ornivel_invalid_workbook", "ValueError", nullptr,
     "The .xlsx workbook could not be read or written; the message says which file and why."},
    {nullptr, 0, "ornivel_openxlsx_missing", nullptr, nullptr,
     "Reading or writing .xlsx from R needs the package openxlsx, which is not installed "
     "(Python raises ImportError for its openpyxl)."},
    {nullptr, 0, "ornivel_degenerate_prior", "DegeneratePriorWarning", nullptr,
     "A warning, not an error: the weights are no proper prior (all zero, not numbers, negative "
     "or infinite, or none on one side of c); the result is what the arithmetic gives."},
    {nullptr, 0, nullptr, "ValueError", "ornivel_inexact_value",
     "A number given to the Python package (a percentage, a weight) is one a double does not "
     "hold exactly (a large int, a Fraction); it is refused rather than rounded."},
    {nullptr, 0, nullptr, "ValueError", "ornivel_invalid_input",
     "An argument of a grid's row that none of the other faults names is refused; the "
     "message names it and what was expected."},
    {nullptr, 0, nullptr, "ImportError", nullptr,
     "A Python function needs an optional package that is not installed (tqdm for progress, "
     "openpyxl for .xlsx, matplotlib for a plot, dask.distributed for a grid on a cluster); "
     "the message names it."},
    {nullptr, 0, nullptr, "ConnectionError", nullptr,
     "A grid's client names a Dask scheduler that cannot be reached."},
};

// The names of the front ends in FrontEnd's order, as the guide shows them.
inline constexpr const char* kFrontEndNames[] = {
    "Ornivel", "OrnivelPlan", "OrnivelPrior", "help file", "ornivel serve", "The page",
};

}  // namespace ornivel::errors

#endif  // ORNIVEL_ERRORS_H
