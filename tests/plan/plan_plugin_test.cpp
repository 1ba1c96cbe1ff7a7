// The OrnivelPlan plug-in file as a host sees it: loaded into this process
// with the stand-in host's libraries and called through the host's error
// return, with both outputs read back.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cfenv>
#include <cstring>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "input_arrays.h"
#include "ornivel/boundary.h"
#include "ornivel/plan.h"
#include "ornivel/plan_error_catalogue.h"
#include "run_process.h"
#include "same_bits.h"
#include "standin_host.h"

namespace {

using ornivel::PlanPoint;

const std::string kPlugin = ORNIVEL_PLAN_PLUGIN;
const std::string kHelpFile = ORNIVEL_PLAN_HELP;
const std::string kHost = ORNIVEL_HOST;
const std::string kReadelf = ORNIVEL_READELF;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// How one input array is made: a row of doubles, or something else.
struct Input {
  std::vector<double> values;
  mwSize rows = 1;  // the columns follow from the number of values
  mxClassID classId = mxDOUBLE_CLASS;
  bool complex = false;
  bool sparse = false;
};

Input row(std::vector<double> values) { return Input{std::move(values)}; }
Input scalar(double value) { return row({value}); }
Input empty() { return Input{{}, 0}; }
Input ofClass(Input input, mxClassID classId) {
  input.classId = classId;
  return input;
}

std::vector<double> range(int from, int to) {
  std::vector<double> values;
  for (int k = from; k <= to; ++k) values.push_back(k);
  return values;
}

mxArray* build(const Input& input) {
  ornivel_standin::InputArrayPlan plan;
  plan.classId = input.classId;
  plan.complex = input.complex;
  plan.sparse = input.sparse;
  const mwSize count = input.values.size();
  if (count > 0) plan.dims = {input.rows, count / input.rows};
  return ornivel_standin::createInputArray(plan, input.values);
}

struct CallResult {
  bool failed = false;
  std::string identifier;
  std::string message;
  std::vector<std::vector<double>> outputs;  // the outputs set, in order
  bool secondOutputSet = false;
};

class PlanPlugin {
 public:
  PlanPlugin() {
    handle_ = dlopen(kPlugin.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) return;
    // The entry point a host looks for: mexFunction at version MEX.
    entry_ = reinterpret_cast<MexEntryPoint>(dlvsym(handle_, "mexFunction", "MEX"));
  }
  ~PlanPlugin() {
    if (handle_ != nullptr) dlclose(handle_);
  }
  PlanPlugin(const PlanPlugin&) = delete;
  PlanPlugin& operator=(const PlanPlugin&) = delete;

  bool loaded() const { return entry_ != nullptr; }

  CallResult call(const std::vector<Input>& inputs, int outputs = 2) const {
    std::vector<const mxArray*> arrays;
    for (const Input& input : inputs) arrays.push_back(build(input));
    // A host always has room for the first output.
    std::vector<mxArray*> slots(static_cast<std::size_t>(outputs > 2 ? outputs : 2), nullptr);
    StandinHostError error{};
    CallResult result;
    result.failed =
        standinCallEntryPoint(entry_, outputs, slots.data(), static_cast<int>(arrays.size()),
                              arrays.data(), &error) != 0;
    if (result.failed) {
      result.identifier = error.identifier;
      result.message = error.message;
    }
    result.secondOutputSet = slots[1] != nullptr;
    for (mxArray* slot : slots) {
      if (slot == nullptr || result.failed) continue;
      const auto* values = static_cast<const double*>(mxGetData(slot));
      result.outputs.emplace_back(values, values + mxGetNumberOfElements(slot));
    }
    for (mxArray* slot : slots) mxDestroyArray(slot);
    for (const mxArray* array : arrays) mxDestroyArray(const_cast<mxArray*>(array));
    return result;
  }

 private:
  void* handle_ = nullptr;
  MexEntryPoint entry_ = nullptr;
};

const PlanPlugin& plugin() {
  static const PlanPlugin loaded;
  return loaded;
}

using ornivel_reference::sameBits;

std::vector<PlanPoint> libraryPlan(int n, double limit, double odds, int sampleSize,
                                   const std::vector<double>& counts,
                                   const std::vector<double>& weights = {}) {
  ornivel::BoundaryParams params;
  params.populationSize = n;
  params.limitPercent = limit;
  params.oddsPercent = odds;
  params.priorWeights = weights.empty() ? nullptr : weights.data();
  std::vector<std::int32_t> marked;
  for (double k : counts) marked.push_back(static_cast<std::int32_t>(k));
  return ornivel::planForBoundary(params, sampleSize, marked);
}

void expectSameAsLibrary(const CallResult& call, const std::vector<PlanPoint>& expected) {
  ASSERT_FALSE(call.failed) << call.identifier << ": " << call.message;
  ASSERT_EQ(call.outputs.size(), 2u);
  ASSERT_EQ(call.outputs[0].size(), expected.size());
  ASSERT_EQ(call.outputs[1].size(), expected.size());
  for (std::size_t j = 0; j < expected.size(); ++j) {
    EXPECT_TRUE(sameBits(call.outputs[0][j], expected[j].crossProbability)) << j;
    EXPECT_TRUE(sameBits(call.outputs[1][j], expected[j].averageDraws)) << j;
  }
}

TEST(PlanPlugin, LoadsAtVersionMex) { ASSERT_TRUE(plugin().loaded()) << kPlugin; }

TEST(PlanPlugin, GivesTheLibrarysNumbers) {
  ASSERT_TRUE(plugin().loaded());
  const std::vector<double> weights = {3, 1, 1, 0.5, 0.25, 0.25, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1};
  struct Case {
    std::string name;
    std::vector<Input> inputs;
    std::vector<PlanPoint> expected;
  };
  Input grid = row({0, 2, 3, 4, 5, 10});
  grid.rows = 2;  // a 2-by-3 matrix of K gives columns of 6
  const std::vector<Case> cases = {
      {"every K, n = N",
       {scalar(10), scalar(20), scalar(5), scalar(10), row(range(0, 10))},
       libraryPlan(10, 20, 5, 10, range(0, 10))},
      {"n = [] means N",
       {scalar(10), scalar(20), scalar(5), empty(), row(range(0, 10))},
       libraryPlan(10, 20, 5, 10, range(0, 10))},
      {"n < N, K as a matrix, in its order",
       {scalar(200), scalar(5), scalar(5), scalar(120), grid},
       libraryPlan(200, 5, 5, 120, {0, 2, 3, 4, 5, 10})},
      {"weighted prior",
       {scalar(12), scalar(25), scalar(10), empty(), row(range(0, 12)), row(weights)},
       libraryPlan(12, 25, 10, 12, range(0, 12), weights)},
      {"other classes, converted as the host converts them",
       {ofClass(scalar(12), mxINT32_CLASS), ofClass(scalar(25), mxSINGLE_CLASS),
        ofClass(scalar(10), mxUINT8_CLASS), ofClass(scalar(9), mxINT16_CLASS),
        ofClass(row({0, 3, 12}), mxINT32_CLASS), ofClass(row(range(1, 13)), mxUINT16_CLASS)},
       libraryPlan(12, 25, 10, 9, {0, 3, 12}, range(1, 13))},
      {"N truncated like Ornivel's",
       {scalar(10.9), scalar(20), scalar(5), scalar(7), scalar(3)},
       libraryPlan(10, 20, 5, 7, {3})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectSameAsLibrary(plugin().call(c.inputs), c.expected);
  }
}

TEST(PlanPlugin, SecondOutputOnlyWhenAskedFor) {
  ASSERT_TRUE(plugin().loaded());
  const std::vector<Input> inputs = {scalar(10), scalar(20), scalar(5), empty(), row({2, 3})};
  const std::vector<PlanPoint> expected = libraryPlan(10, 20, 5, 10, {2, 3});
  for (int outputs : {0, 1}) {
    SCOPED_TRACE(outputs);
    const CallResult call = plugin().call(inputs, outputs);
    ASSERT_FALSE(call.failed) << call.message;
    EXPECT_FALSE(call.secondOutputSet);
    ASSERT_EQ(call.outputs.size(), 1u);
    ASSERT_EQ(call.outputs[0].size(), 2u);
    EXPECT_TRUE(sameBits(call.outputs[0][1], expected[1].crossProbability));
  }
}

std::string identifier(ornivel::PlanErrorKind kind) { return ornivel::errorIdentifier(kind); }

TEST(PlanPlugin, RefusesWhatItCannotTakeAndSaysWhich) {
  ASSERT_TRUE(plugin().loaded());
  using E = ornivel::PlanErrorKind;
  const Input n = scalar(10), limit = scalar(20), odds = scalar(5), sample = empty(),
              counts = row({0, 3});
  Input complexCounts = counts;
  complexCounts.complex = true;
  Input sparseCounts = counts;
  sparseCounts.sparse = true;
  Input charCounts = counts;
  charCounts.classId = mxCHAR_CLASS;
  struct Case {
    std::string name;
    std::vector<Input> inputs;
    int outputs;
    E error;
    std::string inMessage;
  };
  const std::vector<Case> cases = {
      {"four inputs", {n, limit, odds, sample}, 2, E::notEnoughInputs, "given 4"},
      {"seven inputs",
       {n, limit, odds, sample, counts, row(range(0, 10)), scalar(1)},
       2,
       E::tooManyInputs,
       "given 7"},
      {"three outputs", {n, limit, odds, sample, counts}, 3, E::tooManyOutputs, "asked for 3"},
      {"empty K", {n, limit, odds, sample, empty()}, 2, E::invalidInputType, "Input 5 (K)"},
      {"complex K", {n, limit, odds, sample, complexCounts}, 2, E::invalidInputType, "complex"},
      {"sparse K", {n, limit, odds, sample, sparseCounts}, 2, E::invalidInputType, "sparse"},
      {"single K",
       {n, limit, odds, sample, charCounts},
       2,
       E::invalidInputType,
       "not numeric or logical"},
      {"empty N", {empty(), limit, odds, sample, counts}, 2, E::invalidInputType, "Input 1 (N)"},
      {"N NaN",
       {scalar(kNaN), limit, odds, sample, counts},
       2,
       E::invalidPopulationSize,
       "NaN or infinite"},
      {"N 0.5",
       {scalar(0.5), limit, odds, sample, counts},
       2,
       E::invalidPopulationSize,
       "at least 1"},
      {"limit 110",
       {n, scalar(110), odds, sample, counts},
       2,
       E::splitCountOutOfRange,
       "limitPercent"},
      {"limit NaN",
       {n, scalar(kNaN), odds, sample, counts},
       2,
       E::splitCountOutOfRange,
       "limitPercent"},
      {"n 0", {n, limit, odds, scalar(0), counts}, 2, E::invalidSampleSize, "Input 4 (n)"},
      {"n 11", {n, limit, odds, scalar(11), counts}, 2, E::invalidSampleSize, "; 11 is not"},
      {"n 2.5", {n, limit, odds, scalar(2.5), counts}, 2, E::invalidSampleSize, "2.5"},
      {"n NaN", {n, limit, odds, scalar(kNaN), counts}, 2, E::invalidSampleSize, "nan"},
      {"K 11", {n, limit, odds, sample, row({0, 11})}, 2, E::invalidMarkedCount, "element 2 is 11"},
      {"K -1", {n, limit, odds, sample, row({-1})}, 2, E::invalidMarkedCount, "element 1 is -1"},
      {"K 0.5",
       {n, limit, odds, sample, row({3, 4, 0.5})},
       2,
       E::invalidMarkedCount,
       "element 3 is 0.5"},
      {"K NaN", {n, limit, odds, sample, row({kNaN})}, 2, E::invalidMarkedCount, "Input 5 (K)"},
      {"ten weights for N = 10",
       {n, limit, odds, sample, counts, row(range(0, 9))},
       2,
       E::tooFewWeights,
       "at least N+1 = 11 values; it holds 10"},
      {"complex weights",
       {n, limit, odds, sample, counts,
        [] {
          Input w = row(range(0, 10));
          w.complex = true;
          return w;
        }()},
       2,
       E::invalidInputType,
       "Input 6 (weights)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CallResult call = plugin().call(c.inputs, c.outputs);
    EXPECT_TRUE(call.failed);
    EXPECT_EQ(call.identifier, identifier(c.error));
    EXPECT_NE(call.message.find(c.inMessage), std::string::npos) << call.message;
  }
}

TEST(PlanPlugin, CallersFloatingPointStateIsUsedForNothingAndGivenBack) {
  ASSERT_TRUE(plugin().loaded());
  const std::vector<Input> good = {scalar(40), scalar(10), scalar(5), scalar(30),
                                   row(range(0, 40))};
  const std::vector<PlanPoint> expected = libraryPlan(40, 10, 5, 30, range(0, 40));
  const std::vector<std::vector<Input>> refused = {
      {scalar(10), scalar(kNaN), scalar(5), empty(), row({1})},
      {scalar(10.9), scalar(20), scalar(5), scalar(kNaN), row({1})},
      {scalar(10), scalar(20), scalar(5), empty(), row({kNaN})},
  };
  for (int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(std::fesetround(mode), 0);
    std::feclearexcept(FE_ALL_EXCEPT);
    // A comparison with NaN or an inexact conversion outside the standard
    // state would trap here.
    feenableexcept(FE_ALL_EXCEPT);
    const CallResult call = plugin().call(good);
    std::vector<CallResult> refusals;
    for (const std::vector<Input>& inputs : refused) refusals.push_back(plugin().call(inputs));
    fedisableexcept(FE_ALL_EXCEPT);
    const int roundingAfter = std::fegetround();
    const int flagsAfter = std::fetestexcept(FE_ALL_EXCEPT);
    std::fesetround(FE_TONEAREST);
    EXPECT_EQ(roundingAfter, mode);
    EXPECT_EQ(flagsAfter, 0);
    expectSameAsLibrary(call, expected);
    for (const CallResult& refusal : refusals) EXPECT_TRUE(refusal.failed);
  }
}

TEST(PlanPlugin, HelpListsEveryIdentifierOfTheCatalogue) {
  std::ifstream help(kHelpFile);
  ASSERT_TRUE(help) << kHelpFile;
  std::stringstream text;
  text << help.rdbuf();
  std::set<std::string> listed;
  const std::string content = text.str();
  for (std::size_t at = content.find("OrnivelPlan:"); at != std::string::npos;
       at = content.find("OrnivelPlan:", at + 1)) {
    std::size_t end = at + 12;
    while (end < content.size() && std::isalpha(static_cast<unsigned char>(content[end]))) ++end;
    // "OrnivelPlan: the compiled plug-in..." is a message, not an identifier.
    if (end > at + 12) listed.insert(content.substr(at, end - at));
  }
  std::set<std::string> catalogue;
  for (const ornivel::PlanErrorEntry& name : ornivel::kPlanErrorCatalogue) {
    catalogue.insert(name.identifier);
  }
  EXPECT_EQ(listed, catalogue);
}

TEST(PlanPlugin, ElfContractOfAHostPlugin) {
  // Built by the same rules as Ornivel's plug-in, whose tests read the whole
  // contract; here what a second plug-in could get wrong.
  const ornivel_test::ProcessResult symbols =
      ornivel_test::runProcess({kReadelf, "-W", "--dyn-syms", kPlugin});
  ASSERT_EQ(symbols.status, 0) << symbols.err;
  std::vector<std::string> exported;
  std::set<std::string> runtimeVersions;
  for (const std::string& line : ornivel_test::splitLines(symbols.out)) {
    const std::vector<std::string> f = ornivel_test::splitFields(line);
    if (f.size() < 8 || f[0].back() != ':' || f[0] == "Num:") continue;
    const std::string& name = f[7];
    const std::size_t at = name.find('@');
    const std::string version =
        at == std::string::npos ? "" : name.substr(name.find_first_not_of('@', at));
    if (version.rfind("GLIBCXX_", 0) == 0 || version.rfind("CXXABI_", 0) == 0) {
      runtimeVersions.insert(version);
    }
    if (f[6] == "UND" || (f[6] == "ABS" && name == "MEX")) continue;
    exported.push_back(name);
  }
  EXPECT_EQ(exported, std::vector<std::string>{"mexFunction@@MEX"});
  // The threads and containers of the plan ask no newer C++ runtime of the
  // host than the first plug-in does.
  for (const std::string& version : runtimeVersions) {
    EXPECT_TRUE(version == "GLIBCXX_3.4" || version == "CXXABI_1.3") << version;
  }

  const ornivel_test::ProcessResult dynamic = ornivel_test::runProcess({kReadelf, "-d", kPlugin});
  ASSERT_EQ(dynamic.status, 0) << dynamic.err;
  for (const char* library : {"[libmx.so]", "[libmex.so]", "[libmat.so]"}) {
    EXPECT_NE(dynamic.out.find(library), std::string::npos) << library;
  }
  for (const char* tag : {"(RPATH)", "(RUNPATH)", "(TEXTREL)"}) {
    EXPECT_EQ(dynamic.out.find(tag), std::string::npos) << tag;
  }
}

TEST(PlanPlugin, RunnerLoadsItAndReportsTheHostError) {
  const ornivel_test::ProcessResult run =
      ornivel_test::runProcess({kHost, "--", kPlugin, "10", "20", "5"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err.rfind(identifier(ornivel::PlanErrorKind::notEnoughInputs) + ": Five inputs", 0),
            0u)
      << run.err;
}

// With --separate the runner passes each value as an input of its own, so
// the plan gets its fifth input K and its sixth, the weights ([] for n = N).
TEST(PlanPlugin, RunnerPassesAllFiveInputs) {
  const ornivel_test::ProcessResult run = ornivel_test::runProcess(
      {kHost, "--separate", "--", kPlugin, "10", "20", "5", "[]", "0,2,3,5,10"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "5\n0 0.022222222222222223 1 1 1\n");
  const ornivel_test::ProcessResult weighted = ornivel_test::runProcess(
      {kHost, "--separate", "--", kPlugin, "2", "50", "5", "[]", "0,2", "1,1,1"});
  EXPECT_EQ(weighted.status, 0) << weighted.err;
  EXPECT_EQ(weighted.out.substr(0, 2), "2\n") << weighted.out;
}

}  // namespace
