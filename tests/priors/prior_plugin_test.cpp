// OrnivelPrior through the stand-in host: the table every front end is held
// to, the method read from the host's text, every error identifier of its
// catalogue, the caller's floating-point state, and its help file's list of
// errors.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ornivel/prior_error_catalogue.h"
#include "run_process.h"
#include "sanitized_build.h"

namespace {

using ornivel_test::ProcessResult;

ProcessResult runHost(const std::vector<std::string>& args) {
  std::vector<std::string> argv{ORNIVEL_HOST};
  argv.insert(argv.end(), args.begin(), args.end());
  return ornivel_test::runProcess(argv);
}

// Finds the first line that starts with the name and a blank, so that a longer name with the same
// beginning does not match, and returns the fields after it as text. The result is empty when no
// line matches or the table cannot be opened.
std::vector<std::string> tableLine(const std::string& name) {
  std::ifstream file(ORNIVEL_PRIOR_TABLE);
  std::string line;
  while (std::getline(file, line)) {
    if (line.rfind(name + " ", 0) == 0) {
      std::istringstream fields(line.substr(name.size() + 1));
      return {std::istream_iterator<std::string>(fields), std::istream_iterator<std::string>()};
    }
  }
  return {};
}

// The values line of the runner's output as doubles.
std::vector<double> resultValues(const ProcessResult& run) {
  const std::vector<std::string> lines = ornivel_test::splitLines(run.out);
  std::vector<double> values;
  // The first line holds the element count and the second the values; a run that printed less
  // yields an empty vector instead of an index past the end.
  if (lines.size() < 2) return values;
  for (const std::string& field : ornivel_test::splitFields(lines[1])) {
    values.push_back(std::stod(field));
  }
  return values;
}

// Parses the table's text with the same std::stod as resultValues, so a comparison is between
// doubles and does not depend on how each side writes its digits.
std::vector<double> asDoubles(const std::vector<std::string>& texts) {
  std::vector<double> values;
  for (const std::string& text : texts) values.push_back(std::stod(text));
  return values;
}

// Runs the prior plug-in, then feeds the table's weights to Ornivel, so both halves of the chain
// are checked against one table. EXPECT_EQ on vectors of doubles is exact: there is no tolerance,
// and a difference in the last bit fails.
TEST(PriorPlugin, SampleTwoInOneHundredTwentyGivesTheTablesBits) {
  const std::vector<std::string> weights = tableLine("weights");
  // One weight for each of N + 1 places: 250 + 1 = 251. This also stops the test when the table or
  // its line is not found.
  ASSERT_EQ(weights.size(), 251u);
  const ProcessResult prior =
      runHost({"--text", "3", "sample", ORNIVEL_PRIOR_PLUGIN, "250", "2.8", "0", "2", "120"});
  ASSERT_EQ(prior.status, 0) << prior.err;
  EXPECT_EQ(ornivel_test::splitLines(prior.out)[0], "251");
  EXPECT_EQ(resultValues(prior), asDoubles(weights));
  // The parameters one per input give the same.
  const ProcessResult apart = runHost(
      {"--inputs", "5", "--text", "3", "sample", ORNIVEL_PRIOR_PLUGIN, "250", "2.8", "0", "2"});
  EXPECT_EQ(apart.status, 1);  // the fifth input is empty: refused
  // Ornivel with those weights gives the table's boundary.
  std::vector<std::string> call{ORNIVEL_PLUGIN, "250", "2.8", "5"};
  // The weights go in as the table's own text, so Ornivel's input does not depend on what the
  // prior plug-in printed.
  call.insert(call.end(), weights.begin(), weights.end());
  const ProcessResult boundary = runHost(call);
  ASSERT_EQ(boundary.status, 0) << boundary.err;
  EXPECT_EQ(resultValues(boundary), asDoubles(tableLine("boundary")));
  // In the caller's floating-point state of single precision, rounding
  // toward zero and flush-to-zero, the same bits.
  const ProcessResult state =
      runHost({"--x87-control", "0x0C7F", "--mxcsr", "0xFF80", "--text", "3", "sample",
               ORNIVEL_PRIOR_PLUGIN, "250", "2.8", "0", "2,120"});
  // In 0x0C7F the precision bits 8-9 are 00 (24-bit) and the rounding bits 10-11 are 11 (toward
  // zero), with every exception masked. 0xFF80 is the masks 0x1F80 plus rounding toward zero
  // 0x6000 plus flush-to-zero 0x8000; denormals-are-zero, bit 6, stays clear.
  ASSERT_EQ(state.status, 0) << state.err;
  EXPECT_EQ(resultValues(state), asDoubles(weights));
  // The host reports the control word in lower-case hex, hence 0x0c7f for the 0x0C7F passed in.
  // Finding it shows that the setting took effect and that the call left it in place.
  EXPECT_NE(state.out.find("x87-control 0x0c7f"), std::string::npos) << state.out;
}

TEST(PriorPlugin, EveryErrorOfTheCatalogue) {
  const std::string plugin = ORNIVEL_PRIOR_PLUGIN;
  // Several rows share an identifier, so words names a piece of the message that tells them apart:
  // a numeric method and an empty one are both invalidInputType, but only the latter must say "it
  // is empty". The row with 'Sample' shows that method names are case-sensitive, and the
  // 41-character name that an overlong one is reported by its length.
  const struct {
    std::vector<std::string> args;
    const char* identifier;
    const char* words;
  } cases[] = {
      {{plugin, "250", "2.8"}, "OrnivelPrior:notEnoughInputs", "Three inputs are needed"},
      {{"--outputs", "2", "--text", "3", "impartial", plugin, "250", "2.8", "0"},
       "OrnivelPrior:tooManyOutputs",
       "One output"},
      {{plugin, "250", "2.8", "7"}, "OrnivelPrior:invalidInputType", "Input 3 (method)"},
      {{"--empty", "3", plugin, "250", "2.8", "0"}, "OrnivelPrior:invalidInputType", "it is empty"},
      {{"--text", "3", "sample", "--class", "4", "char", plugin, "250", "2.8", "0", "2,120"},
       "OrnivelPrior:invalidInputType",
       "a parameter"},
      {{"--complex", "1", "--text", "3", "impartial", plugin, "250", "2.8", "0"},
       "OrnivelPrior:invalidInputType",
       "Input 1 (N)"},
      {{"--text", "3", "impartial", plugin, "0.5", "2.8", "0"},
       "OrnivelPrior:invalidPopulationSize",
       "at least 1 item"},
      {{"--text", "3", "impartial", plugin, "inf", "2.8", "0"},
       "OrnivelPrior:invalidPopulationSize",
       "finite"},
      {{"--text", "3", "impartial", plugin, "250", "nan", "0"},
       "OrnivelPrior:splitCountOutOfRange",
       "Input 2 (limitPercent)"},
      {{"--text", "3", "impartial", plugin, "250", "100", "0"},
       "OrnivelPrior:splitCountOutOfRange",
       "leaves no excess range"},
      {{"--text", "3", "Sample", plugin, "250", "2.8", "0", "2,120"},
       "OrnivelPrior:unknownMethod",
       "it is 'Sample'"},
      {{"--text", "3", "beta-binomial-beta-binomial-beta-binomial", plugin, "250", "2.8", "0",
        "1,2"},
       "OrnivelPrior:unknownMethod",
       "characters long"},
      {{"--class", "3", "char", plugin, "250", "2.8", "300", "1,2"},
       "OrnivelPrior:unknownMethod",
       "not plain text"},
      {{"--text", "3", "beta-binomial", plugin, "250", "2.8", "0", "1"},
       "OrnivelPrior:invalidParameterCount",
       "expected 2 parameters"},
      {{"--text", "3", "excess", plugin, "250", "2.8", "0", "0.1,0.2"},
       "OrnivelPrior:invalidParameterCount",
       "more than 1 values"},
      {{"--text", "3", "sample", plugin, "250", "2.8", "0", "5,3"},
       "OrnivelPrior:invalidParameter",
       "k: expected"},
      {{"--text", "3", "beta-binomial", plugin, "250", "2.8", "0", "1,nan"},
       "OrnivelPrior:invalidParameter",
       "beta: expected"},
      {{"--text", "3", "expected", plugin, "100", "5", "0", "0.04,0.99"},
       "OrnivelPrior:unreachablePrior",
       "confidence"},
  };
  // Collects the identifiers that the rows expect, so that the loop over the catalogue can find an
  // entry with no row here. A new entry marked raisedByPlugin therefore needs a row above.
  std::set<std::string> raised;
  for (const auto& c : cases) {
    const ProcessResult run = runHost(c.args);
    EXPECT_EQ(run.status, 1) << c.identifier << "\n" << run.out;
    // rfind from position 0 can match only at the start, so the error output must begin with the
    // identifier and a colon, with nothing printed before it.
    EXPECT_EQ(run.err.rfind(std::string(c.identifier) + ": ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.words), std::string::npos) << c.words << "\n" << run.err;
    raised.insert(c.identifier);
  }
  // Every identifier the plug-in raises is met above, but the memory one,
  // which needs a host that cannot give N + 1 doubles.
  for (const ornivel::PriorErrorEntry& entry : ornivel::kPriorErrorCatalogue) {
    if (!entry.raisedByPlugin || entry.kind == ornivel::PriorErrorKind::outOfMemory) continue;
    EXPECT_EQ(raised.count(entry.identifier), 1u) << entry.identifier;
  }
}

TEST(PriorPlugin, ElfContractOfAHostPlugin) {
  // Built by the same rules as Ornivel's plug-in, whose tests read the whole
  // contract; here what the priors' strings and vectors could get wrong.
  const ProcessResult symbols =
      ornivel_test::runProcess({ORNIVEL_READELF, "-W", "--dyn-syms", ORNIVEL_PRIOR_PLUGIN});
  ASSERT_EQ(symbols.status, 0) << symbols.err;
  std::vector<std::string> exported;
  std::set<std::string> runtimeVersions;
  for (const std::string& line : ornivel_test::splitLines(symbols.out)) {
    const std::vector<std::string> f = ornivel_test::splitFields(line);
    // A symbol row reads Num: Value Size Type Bind Vis Ndx Name, so f[6] is the section index and
    // f[7] the name. The size test comes first because a blank line has no f[0]; it also drops the
    // nameless null symbol, which has only seven fields.
    if (f.size() < 8 || f[0].back() != ':' || f[0] == "Num:") continue;
    const std::string& name = f[7];
    const std::size_t at = name.find('@');
    const std::string version =
        at == std::string::npos ? "" : name.substr(name.find_first_not_of('@', at));
    if (version.rfind("GLIBCXX_", 0) == 0 || version.rfind("CXXABI_", 0) == 0) {
      runtimeVersions.insert(version);
    }
    // This skip must come after the version is recorded, since the undefined symbols are the ones
    // that show what the plug-in needs from the runtime. The absolute symbol MEX stands for the
    // version node itself and is not an export.
    if (f[6] == "UND" || (f[6] == "ABS" && name == "MEX")) continue;
    exported.push_back(name);
  }
  // Comparing the whole list makes any additional export fail, as well as a missing or unversioned
  // mexFunction.
  EXPECT_EQ(exported, std::vector<std::string>{"mexFunction@@MEX"});
  // No newer C++ runtime than the oldest a host brings: the strings are of
  // the runtime's first ABI. The sanitizers' builds are unoptimised and call
  // the runtime's out-of-line copies of what the deliverables inline.
  if (!ornivel_test::kSanitized) {
    for (const std::string& version : runtimeVersions) {
      EXPECT_TRUE(version == "GLIBCXX_3.4" || version == "CXXABI_1.3") << version;
    }
  }
  const ProcessResult dynamic =
      ornivel_test::runProcess({ORNIVEL_READELF, "-d", ORNIVEL_PRIOR_PLUGIN});
  ASSERT_EQ(dynamic.status, 0) << dynamic.err;
  for (const char* library : {"[libmx.so]", "[libmex.so]", "[libmat.so]"}) {
    EXPECT_NE(dynamic.out.find(library), std::string::npos) << library;
  }
  // RPATH and RUNPATH would build library search paths into the plug-in, and TEXTREL would mean
  // that the loader has to patch its code pages.
  for (const char* tag : {"(RPATH)", "(RUNPATH)", "(TEXTREL)"}) {
    EXPECT_EQ(dynamic.out.find(tag), std::string::npos) << tag;
  }
}

TEST(PriorPlugin, HelpFileListsEveryIdentifierOfTheCatalogue) {
  std::ifstream file(ORNIVEL_PRIOR_HELP_FILE);
  ASSERT_TRUE(file) << ORNIVEL_PRIOR_HELP_FILE;
  const std::string help((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const std::size_t start = help.find("%   Errors (error identifiers)");
  ASSERT_NE(start, std::string::npos);
  // The section ends at the first line holding only "%". If there is none, find returns npos and
  // the oversized count makes substr run to the end of the file.
  const std::string section = help.substr(start, help.find("\n%\n", start) - start);
  // An identifier counts only when it is the first word after the "%" of its line, so one
  // mentioned in running text is not taken for an entry.
  const std::regex entry(R"(\n%\s+(OrnivelPrior:[A-Za-z]+)\s)");
  std::set<std::string> listed;
  for (auto it = std::sregex_iterator(section.begin(), section.end(), entry);
       it != std::sregex_iterator(); ++it) {
    listed.insert((*it)[1]);
  }
  std::set<std::string> catalogue;
  for (const ornivel::PriorErrorEntry& e : ornivel::kPriorErrorCatalogue) {
    catalogue.insert(e.identifier);
  }
  // Equality works both ways: an undocumented error fails, and so does a help entry that the
  // catalogue no longer has. Unlike the test of raised errors, this one also covers the memory
  // error and entries that the plug-in does not raise.
  EXPECT_EQ(listed, catalogue);
}

}  // namespace
