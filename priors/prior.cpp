#include "ornivel/prior.h"

#include <locale.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>

#include "beta_binomial_weights.h"
#include "ornivel/boundary.h"
#include "ornivel/credible_bound.h"
#include "ornivel/fp_environment.h"
#include "prior_solve.h"

namespace ornivel {

namespace {

struct MethodEntry {
  PriorMethod method;
  const char* name;
  const char* parameters;
  int fewest;
  int most;
};

constexpr MethodEntry kMethods[] = {
    {PriorMethod::uniform, "uniform", "no parameters", 0, 0},
    {PriorMethod::betaBinomial, "beta-binomial", "alpha, beta", 2, 2},
    {PriorMethod::sample, "sample", "k, n[, f]", 2, 3},
    {PriorMethod::impartial, "impartial", "no parameters", 0, 0},
    {PriorMethod::excess, "excess", "p", 1, 1},
    {PriorMethod::expected, "expected", "rate, confidence", 2, 2},
};

const MethodEntry& entryOf(PriorMethod method) {
  for (const MethodEntry& entry : kMethods) {
    if (entry.method == method) return entry;
  }
  return kMethods[0];
}

// The C locale, made once: its decimal point is '.' whatever locale a host
// or a user has set.
locale_t cLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

// printf's %.*g of value in the C locale: this thread takes the C locale for
// the call and gets its own back. (std::to_chars would do without a locale,
// but its code in the C++ runtime is newer than a host's may be.)
std::string generalText(double value, int digits) {
  const locale_t previous = uselocale(cLocale());
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*g", digits, value);
  uselocale(previous);
  return buffer;
}

// value with significant digits, in the C locale.
std::string digitsText(double value, int digits) { return generalText(value, digits); }

PriorResult refusal(PriorFault fault, const std::string& parameter, const std::string& problem) {
  PriorResult result;
  result.fault = fault;
  result.parameter = parameter;
  result.problem = parameter + ": " + problem;
  return result;
}

std::string got(double value) { return "; got " + priorNumberText(value); }

bool isWhole(double value) { return std::isfinite(value) && std::trunc(value) == value; }

// The statement turned into alpha and beta, or a refusal.
struct Parameters {
  bool ok = false;
  PriorResult refused;
  double alpha = 1.0;
  double beta = 1.0;
  std::string solvedName;
  double solvedValue = 0.0;
};

Parameters refusedWith(PriorResult result) {
  Parameters parameters;
  parameters.refused = std::move(result);
  return parameters;
}

Parameters found(double alpha, double beta) {
  Parameters parameters;
  parameters.ok = true;
  parameters.alpha = alpha;
  parameters.beta = beta;
  return parameters;
}

std::string splitCountText(const PriorRequest& request, std::int32_t c) {
  return "the split count c = " + std::to_string(c) +
         " of N = " + std::to_string(request.populationSize) +
         " and limitPercent = " + priorNumberText(request.limitPercent);
}

Parameters parametersOf(const PriorRequest& request, std::int32_t c) {
  const double* value = request.parameters;
  const std::int32_t n = request.populationSize;
  switch (request.method) {
    case PriorMethod::uniform:
      return found(1.0, 1.0);
    case PriorMethod::betaBinomial: {
      const char* names[] = {"alpha", "beta"};
      for (int i = 0; i < 2; ++i) {
        if (!(std::isfinite(value[i]) && value[i] > 0.0)) {
          return refusedWith(refusal(PriorFault::parameterValue, names[i],
                                     "expected a finite number above 0" + got(value[i])));
        }
      }
      return found(value[0], value[1]);
    }
    case PriorMethod::sample: {
      const double k = value[0];
      const double items = value[1];
      const double f = request.parameterCount > 2 ? value[2] : 1.0;
      if (!(isWhole(items) && items >= 0.0)) {
        return refusedWith(refusal(PriorFault::parameterValue, "n",
                                   "expected the earlier sample's size, a whole number of "
                                   "items from 0 up" +
                                       got(items)));
      }
      if (!(isWhole(k) && k >= 0.0 && k <= items)) {
        return refusedWith(refusal(PriorFault::parameterValue, "k",
                                   "expected the marked items of the earlier sample, a whole "
                                   "number from 0 to n = " +
                                       priorNumberText(items) + got(k)));
      }
      if (!(f > 0.0 && f <= 1.0)) {
        return refusedWith(
            refusal(PriorFault::parameterValue, "f",
                    "expected the earlier sample's weight, above 0 and at most 1" + got(f)));
      }
      const Extended weight = f;
      const Extended marked = k;
      const Extended unmarked = static_cast<Extended>(items) - marked;
      return found(storedAsDouble(1.0L + weight * marked),
                   storedAsDouble(1.0L + weight * unmarked));
    }
    case PriorMethod::impartial:
    case PriorMethod::excess: {
      const bool impartial = request.method == PriorMethod::impartial;
      const double p = impartial ? 0.5 : value[0];
      if (!impartial && !(p > 0.0 && p < 1.0)) {
        return refusedWith(refusal(PriorFault::parameterValue, "p",
                                   "expected the prior probability of the excess range, above "
                                   "0 and below 1" +
                                       got(p)));
      }
      if (c < 0 || c >= n) {
        return refusedWith(refusal(
            PriorFault::splitCount, "limitPercent",
            "expected a limit that leaves both a tolerable and an excess range, so that a prior "
            "can weigh them; " +
                splitCountText(request, c) +
                (c < 0 ? " leaves no tolerable range" : " leaves no excess range")));
      }
      const double beta = solveBetaForExcess(n, c, p);
      if (beta == 0.0) {
        return refusedWith(refusal(PriorFault::unreachable, "p",
                                   "no beta-binomial(1, beta) over N = " + std::to_string(n) +
                                       " has P(K > c) as small as " + priorNumberText(p) + " for " +
                                       splitCountText(request, c)));
      }
      Parameters parameters = found(1.0, beta);
      parameters.solvedName = "beta";
      parameters.solvedValue = beta;
      return parameters;
    }
    case PriorMethod::expected: {
      const double rate = value[0];
      const double confidence = value[1];
      const Extended limitRate = static_cast<Extended>(request.limitPercent) / 100.0L;
      if (!(rate >= 0.0 && static_cast<Extended>(rate) < limitRate)) {
        return refusedWith(refusal(PriorFault::parameterValue, "rate",
                                   "expected the rate of marked items expected, from 0 up to "
                                   "below the limit limitPercent / 100 = " +
                                       priorNumberText(storedAsDouble(limitRate)) + got(rate)));
      }
      if (!(confidence > 0.0 && confidence < 1.0)) {
        return refusedWith(refusal(PriorFault::parameterValue, "confidence",
                                   "expected the prior probability of the tolerable range, "
                                   "above 0 and below 1" +
                                       got(confidence)));
      }
      if (c < 0 || c >= n) {
        return refusedWith(
            refusal(PriorFault::splitCount, "limitPercent",
                    "expected a limit that leaves both a tolerable and an excess range; " +
                        splitCountText(request, c) +
                        (c < 0 ? " leaves no tolerable range" : " leaves no excess range")));
      }
      const double m = solveImplicitSampleSize(n, c, rate, confidence);
      if (m == 0.0) {
        const WeightSums widest = betaBinomialSums(n, 1.0, 1.0, c);
        const BetaParameters narrowest =
            expectedRateParameters(rate, std::numeric_limits<double>::max());
        const WeightSums closest = betaBinomialSums(n, narrowest.alpha, narrowest.beta, c);
        const double lowest = storedAsDouble(widest.tolerable / widest.total);
        const double highest = storedAsDouble(closest.tolerable / closest.total);
        return refusedWith(
            refusal(PriorFault::unreachable, "confidence",
                    "expected a confidence that an earlier sample with rate " +
                        priorNumberText(rate) + " marked can give, above " + digitsText(lowest, 6) +
                        " (the uniform prior's P(K <= c)) and below " + digitsText(highest, 6) +
                        " (an earlier sample of endless size), for " + splitCountText(request, c) +
                        got(confidence)));
      }
      const BetaParameters parameters = expectedRateParameters(rate, m);
      Parameters result = found(parameters.alpha, parameters.beta);
      result.solvedName = "m";
      result.solvedValue = m;
      return result;
    }
  }
  return refusedWith(refusal(PriorFault::parameterValue, "method", "expected a known method"));
}

// A number of the prior's words: 6 significant digits, as every summary
// shows them (the JSON's numbers and the weights keep every bit).
std::string wordsNumber(double value) { return digitsText(value, 6); }

std::string familyText(const PriorDescription& description) {
  if (description.method == PriorMethod::uniform) return "uniform";
  return "beta-binomial(" + wordsNumber(description.alpha) + ", " + wordsNumber(description.beta) +
         ")";
}

void describe(const PriorRequest& request, const double* weights, PriorDescription* d) {
  const std::int64_t n = d->populationSize;
  const std::int64_t c = d->splitCount;
  const Extended alpha = d->alpha;
  const Extended beta = d->beta;
  d->mean = storedAsDouble(static_cast<Extended>(n) * alpha / (alpha + beta));
  if (weights == nullptr) {
    // The uniform prior: P(K <= c) = (c + 1) / (N + 1), every K a mode.
    d->tolerableProbability =
        storedAsDouble(static_cast<Extended>(c + 1) / static_cast<Extended>(n + 1));
    d->priorOdds =
        c < 0 ? HUGE_VAL
              : storedAsDouble(static_cast<Extended>(n - c) / static_cast<Extended>(c + 1));
    d->mode = 0;
    d->upperBound = static_cast<std::int32_t>(credibleUpperBound(
        [](std::int64_t) { return 1.0L; }, 0, n + 1, static_cast<Extended>(n + 1), 0.95, n));
  } else {
    Extended tolerable = 0.0L;
    Extended total = 0.0L;
    double largest = -1.0;
    for (std::int64_t k = 0; k <= n; ++k) {
      if (k <= c) tolerable += weights[k];
      total += weights[k];
      if (weights[k] > largest) {
        largest = weights[k];
        d->mode = static_cast<std::int32_t>(k);
      }
    }
    d->tolerableProbability = storedAsDouble(tolerable / total);
    d->priorOdds = tolerable == 0.0L ? HUGE_VAL : storedAsDouble((total - tolerable) / tolerable);
    // The 95 % bound by the rule the evaluation of findings uses too.
    d->upperBound = static_cast<std::int32_t>(credibleUpperBound(
        [weights](std::int64_t k) { return weights[k]; }, 0, n + 1, total, 0.95, n));
  }
  d->hasEarlierSample = d->alpha >= 1.0 && d->beta >= 1.0;
  if (d->hasEarlierSample) {
    d->earlierMarked = storedAsDouble(alpha - 1.0L);
    d->earlierItems = storedAsDouble(alpha + beta - 2.0L);
  }
  d->family = familyText(*d);
  std::string words = d->family;
  if (!d->solvedName.empty()) words = std::string(priorMethodName(request.method)) + ": " + words;
  if (d->hasEarlierSample) {
    words += d->earlierItems == 0.0 ? ", as if nothing had been seen"
                                    : ", as if " + wordsNumber(d->earlierMarked) + " marked in " +
                                          wordsNumber(d->earlierItems) + " items had been seen";
  } else {
    words += ", like no earlier sample (alpha or beta below 1)";
  }
  words += "; P(tolerable) = " + digitsText(d->tolerableProbability, 3);
  d->words = words;
}

void makePriorInStandardEnvironment(const PriorRequest& request, bool weightsWanted,
                                    PriorResult* result) {
  const std::int32_t n = request.populationSize;
  if (n < 1) {
    *result = refusal(PriorFault::populationSize, "N",
                      "expected a population size of at least 1 item; got " + std::to_string(n));
    return;
  }
  const double product = splitProduct(n, request.limitPercent);
  if (!(product >= -1.0 && std::floor(product) <= static_cast<double>(n))) {
    *result = refusal(PriorFault::splitCount, "limitPercent",
                      "expected a percentage whose split count floor(N * limitPercent / 100) "
                      "lies from -1 to N = " +
                          std::to_string(n) + got(request.limitPercent));
    return;
  }
  const std::int32_t c = static_cast<std::int32_t>(std::floor(product));
  const MethodEntry& entry = entryOf(request.method);
  if (request.parameterCount < entry.fewest || request.parameterCount > entry.most) {
    const std::string count = entry.fewest == entry.most ? std::to_string(entry.fewest)
                                                         : std::to_string(entry.fewest) + " or " +
                                                               std::to_string(entry.most);
    *result = refusal(PriorFault::parameterCount, entry.name,
                      "expected " + count + " parameter" + (entry.most == 1 ? "" : "s") + " (" +
                          entry.parameters + "); got " + std::to_string(request.parameterCount));
    return;
  }
  Parameters parameters = parametersOf(request, c);
  if (!parameters.ok) {
    *result = std::move(parameters.refused);
    return;
  }
  PriorResult made;
  PriorDescription& d = made.description;
  d.method = request.method;
  d.populationSize = n;
  d.splitCount = c;
  d.alpha = parameters.alpha;
  d.beta = parameters.beta;
  d.solvedName = parameters.solvedName;
  d.solvedValue = parameters.solvedValue;
  if (!weightsWanted) {
    d.family = familyText(d);
    *result = std::move(made);
    return;
  }
  if (request.method != PriorMethod::uniform) {
    try {
      made.weights.resize(static_cast<std::size_t>(n) + 1);
    } catch (const std::bad_alloc&) {
      *result = refusal(PriorFault::weightsNotAllowed, "N",
                        "the N + 1 = " + std::to_string(static_cast<std::int64_t>(n) + 1) +
                            " prior weights cannot be allocated");
      return;
    } catch (const std::length_error&) {
      *result = refusal(PriorFault::weightsNotAllowed, "N",
                        "the N + 1 = " + std::to_string(static_cast<std::int64_t>(n) + 1) +
                            " prior weights cannot be allocated");
      return;
    }
    fillBetaBinomialWeights(n, d.alpha, d.beta, made.weights.data());
  }
  describe(request, made.weights.empty() ? nullptr : made.weights.data(), &d);
  *result = std::move(made);
}

}  // namespace

PriorResult makePrior(const PriorRequest& request) {
  PriorResult result;
  try {
    runInStandardFpEnvironment([&] { makePriorInStandardEnvironment(request, true, &result); });
  } catch (const std::bad_alloc&) {
    result = PriorResult();
    result.fault = PriorFault::weightsNotAllowed;
    result.parameter = "N";
    result.problem = "N: out of memory while making the prior";
  }
  return result;
}

PriorResult checkPrior(const PriorRequest& request) {
  PriorResult result;
  try {
    runInStandardFpEnvironment([&] { makePriorInStandardEnvironment(request, false, &result); });
  } catch (const std::bad_alloc&) {
    result = PriorResult();
    result.fault = PriorFault::weightsNotAllowed;
    result.parameter = "N";
    result.problem = "N: out of memory while checking the prior";
  }
  return result;
}

void fillPriorWeights(PriorMethod method, std::int32_t populationSize, double alpha, double beta,
                      double* weights) {
  runInStandardFpEnvironment([&] {
    if (method == PriorMethod::uniform) {
      for (std::int64_t k = 0; k <= populationSize; ++k) weights[k] = 1.0;
    } else {
      fillBetaBinomialWeights(populationSize, alpha, beta, weights);
    }
  });
}

const char* priorMethodName(PriorMethod method) { return entryOf(method).name; }

bool priorMethodNamed(std::string_view name, PriorMethod* method) {
  for (const MethodEntry& entry : kMethods) {
    if (name == entry.name) {
      *method = entry.method;
      return true;
    }
  }
  return false;
}

const char* priorParameterList(PriorMethod method) { return entryOf(method).parameters; }
int fewestPriorParameters(PriorMethod method) { return entryOf(method).fewest; }
int mostPriorParameters(PriorMethod method) { return entryOf(method).most; }

std::string priorNumberText(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  if (std::trunc(value) == value && std::fabs(value) < 9007199254740992.0) {
    if (value == 0.0) return std::signbit(value) ? "-0" : "0";
    return std::to_string(static_cast<long long>(value));
  }
  // The fewest significant digits that read back as value.
  for (int digits = 1; digits < 17; ++digits) {
    const std::string text = generalText(value, digits);
    const locale_t previous = uselocale(cLocale());
    const double back = std::strtod(text.c_str(), nullptr);
    uselocale(previous);
    if (back == value) return text;
  }
  return generalText(value, 17);
}

}  // namespace ornivel
