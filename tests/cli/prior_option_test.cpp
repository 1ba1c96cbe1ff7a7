// --prior on the boundary and on plan, and ornivel prior: the table every
// front end is held to, the round trip of the weights through --weights, the
// words, and every refusal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "run_process.h"

namespace {

using ornivel_test::ProcessResult;

ProcessResult runTool(const std::vector<std::string>& args, const std::string& input = "") {
  std::vector<std::string> argv{ORNIVEL_TOOL};
  argv.insert(argv.end(), args.begin(), args.end());
  return ornivel_test::runProcess(argv, input);
}

std::string tempPath(const std::string& stem) {
  return ::testing::TempDir() + "ornivel_prior_" + std::to_string(getpid()) + "_" + stem;
}

// The line of the table that starts with name, without the name.
std::string tableLine(const std::string& name) {
  std::ifstream file(ORNIVEL_PRIOR_TABLE);
  std::string line;
  while (std::getline(file, line)) {
    if (line.rfind(name + " ", 0) == 0) return line.substr(name.size() + 1);
  }
  return "";
}

// The second column of csv rows after the header, joined by spaces.
std::string weightColumn(const std::string& csv) {
  std::istringstream lines(csv);
  std::string line, joined;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#' || line == "k,weight") continue;
    joined += (joined.empty() ? "" : " ") + line.substr(line.find(',') + 1);
  }
  return joined;
}

TEST(PriorOption, SampleTwoInOneHundredTwentyGivesTheTablesBits) {
  const ProcessResult weights = runTool({"prior", "-f", "csv", "250", "2.8", "sample:2,120"});
  ASSERT_EQ(weights.status, 0) << weights.err;
  EXPECT_EQ(weightColumn(weights.out), tableLine("weights"));
  const ProcessResult boundary =
      runTool({"-f", "values", "--prior", "sample:2,120", "250", "2.8", "5"});
  ASSERT_EQ(boundary.status, 0) << boundary.err;
  EXPECT_EQ(boundary.out, tableLine("boundary") + "\n");
  // The csv read back with --weights gives the same boundary and plan.
  const std::string path = tempPath("weights.csv");
  std::ofstream(path) << weights.out;
  EXPECT_EQ(runTool({"-f", "values", "-w", path, "250", "2.8", "5"}).out, boundary.out);
  const ProcessResult plan =
      runTool({"plan", "-f", "csv", "-k", "0:30", "--prior", "sample:2,120", "250", "2.8", "5"});
  ASSERT_EQ(plan.status, 0) << plan.err;
  EXPECT_EQ(runTool({"plan", "-f", "csv", "-k", "0:30", "-w", path, "250", "2.8", "5"}).out,
            plan.out);
  std::remove(path.c_str());
  // The same weights in the json.
  const ProcessResult json = runTool({"prior", "-f", "json", "250", "2.8", "sample:2,120"});
  std::string expected = tableLine("weights");
  for (char& ch : expected) {
    if (ch == ' ') ch = ',';
  }
  EXPECT_NE(json.out.find("\"weights\":[" + expected + "]"), std::string::npos);
  EXPECT_NE(json.out.find("\"alpha\":3,\"beta\":119"), std::string::npos) << json.out;
}

TEST(PriorOption, UniformKeepsTheUniformPath) {
  EXPECT_EQ(runTool({"-f", "values", "--prior", "uniform", "250", "2.8", "5"}).out,
            runTool({"-f", "values", "250", "2.8", "5"}).out);
}

TEST(PriorOption, ThePriorInWords) {
  const ProcessResult words = runTool({"prior", "100", "5", "beta-binomial:1,19"});
  ASSERT_EQ(words.status, 0) << words.err;
  for (const char* line :
       {"split count c = 5", "alpha = 1, beta = 19", "as if 0 marked in 18 items had been seen",
        "P(K <= 5), the tolerable range: 0.", "prior odds of the excess range",
        "mean K: 5 (a rate of 5 %)", "mode K: 0", "95 % upper bound for K: "}) {
    EXPECT_NE(words.out.find(line), std::string::npos) << line << "\n" << words.out;
  }
  const ProcessResult impartial = runTool({"prior", "1000", "5", "impartial"});
  // The words at 6 significant digits, the statement named once; the JSON
  // keeps every bit.
  EXPECT_NE(impartial.out.find("beta found: 13.3388\n"), std::string::npos) << impartial.out;
  EXPECT_NE(impartial.out.find("Prior impartial: beta-binomial(1, 13.3388), beta found"),
            std::string::npos)
      << impartial.out;
  EXPECT_NE(runTool({"prior", "-f", "json", "1000", "5", "impartial"})
                .out.find("\"solved\":{\"beta\":13.338781924965588}"),
            std::string::npos);
  const ProcessResult uniform = runTool({"prior", "100", "5", "uniform"});
  EXPECT_NE(uniform.out.find("Prior uniform: every K from 0 to N weighs the same"),
            std::string::npos)
      << uniform.out;
  EXPECT_NE(impartial.out.find("P(K <= 50), the tolerable range: 0.5\n"), std::string::npos);
  // The step summary and the plan name the prior.
  const ProcessResult summary = runTool({"--prior", "beta-binomial:1,19", "100", "5", "5"});
  EXPECT_NE(summary.out.find("Prior: beta-binomial(1, 19), as if 0 marked in 18 items had been "
                             "seen;\n  P(tolerable) = 0.656\n"),
            std::string::npos)
      << summary.out;
  const ProcessResult plan = runTool({"plan", "--prior", "impartial", "100", "5", "5"});
  EXPECT_NE(plan.out.find("prior: impartial: beta-binomial(1, "), std::string::npos) << plan.out;
  const ProcessResult svg = runTool({"prior", "-f", "svg", "250", "2.8", "sample:2,120"});
  EXPECT_EQ(svg.out.rfind("<svg ", 0), 0u);
  EXPECT_NE(svg.out.find("c = 7"), std::string::npos);
  EXPECT_NE(svg.out.find("</svg>\n"), std::string::npos);
}

TEST(PriorOption, RefusalsNameTheParameter) {
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--prior", "beta-binomial:1", "100", "5", "5"},
       "--prior beta-binomial: expected alpha, beta after 'beta-binomial:'"},
      {{"--prior", "sample:5,3", "100", "5", "5"}, "--prior sample: k: expected"},
      {{"--prior", "excess:1", "100", "5", "5"}, "--prior excess: p: expected"},
      {{"--prior", "excess:nan", "100", "5", "5"}, "--prior excess: p: expected"},
      {{"--prior", "sample:2,x", "100", "5", "5"}, "'x' is not a number"},
      {{"--prior", "normal:1,2", "100", "5", "5"}, "--prior: expected uniform, beta-binomial"},
      {{"--prior", "impartial:1", "100", "5", "5"}, "--prior impartial: expected no parameters"},
      {{"--prior", "impartial", "100", "100", "5"}, "--prior impartial: LIMIT: expected a limit"},
      {{"--prior", "expected:0.06,0.9", "100", "5", "5"}, "--prior expected: rate:"},
      {{"--prior", "expected:0.04,0.99", "100", "5", "5"}, "--prior expected: confidence:"},
      {{"--prior", "uniform", "--prior", "impartial", "100", "5", "5"}, "--prior"},
      {{"-w", "-", "--prior", "uniform", "100", "5", "5"}, "--prior and --weights"},
      {{"plan", "-w", "-", "--prior", "uniform", "100", "5", "5"}, "--prior and --weights"},
      {{"plan", "--prior", "sample:1", "100", "5", "5"}, "plan: --prior sample:"},
      {{"prior", "100", "5", "sample:1,2,3,4"}, "STATEMENT sample: expected k, n[, f]"},
      {{"prior", "100", "5", "sample:1,10,0"}, "STATEMENT sample: f: expected"},
      {{"prior", "100", "5"}, "expected three values N LIMIT STATEMENT"},
      {{"prior", "0", "5", "impartial"}, "N: expected a population size of at least 1"},
      {{"prior", "-f", "table", "100", "5", "impartial"},
       "--format: expected steps, csv, json, svg or xlsx"},
  };
  for (const auto& c : cases) {
    const ProcessResult run = runTool(c.args);
    EXPECT_EQ(run.status, 2) << c.message;
    EXPECT_EQ(run.out, "") << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.message << "\n" << run.err;
  }
}

}  // namespace
