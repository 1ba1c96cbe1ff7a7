// The plug-in file's contract with a host, read from the built file.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "run_process.h"

namespace {

using ornivel_test::runProcess;
using ornivel_test::splitFields;
using ornivel_test::splitLines;

// Runs readelf and nm on the built plug-in and checks the text they print, without loading the
// plug-in. toolLines starts a tool and splits its output into lines, dynamicSymbols reduces the
// dynamic symbol table to type, section and name, and the tests compare these with what a host
// expects: file format, exported entry point, imports, C++ runtime versions and needed libraries.
// The paths come from macros set by the build.
const std::string kPlugin = ORNIVEL_PLUGIN;
const std::string kReadelf = ORNIVEL_READELF;
const std::string kNm = ORNIVEL_NM;

#if defined(__x86_64__)
const char kExtension[] = ".mexa64";
const char kElfClass[] = "ELF64";
const char kMachine[] = "X86-64";
#else
const char kExtension[] = ".mexglx";
const char kElfClass[] = "ELF32";
const char kMachine[] = "80386";
#endif

// The output of readelf or nm on the plug-in, in wide format (no names cut).
std::vector<std::string> toolLines(const std::string& tool, const std::string& option) {
  const std::vector<std::string> argv = tool == kReadelf
                                            ? std::vector<std::string>{tool, "-W", option, kPlugin}
                                            : std::vector<std::string>{tool, option, kPlugin};
  const ornivel_test::ProcessResult run = runProcess(argv);
  // EXPECT rather than ASSERT, since a fatal assertion needs a function returning void. After a
  // failure the callers still get whatever was printed.
  EXPECT_EQ(run.status, 0) << tool << " " << option << ": " << run.err;
  return splitLines(run.out);
}

struct DynamicSymbol {
  std::string type, section, name;  // name with its version, e.g. mexFunction@@MEX
};

std::vector<DynamicSymbol> dynamicSymbols() {
  std::vector<DynamicSymbol> symbols;
  for (const std::string& line : toolLines(kReadelf, "--dyn-syms")) {
    // Num: Value Size Type Bind Vis Ndx Name [(version index)]
    const std::vector<std::string> f = splitFields(line);
    // Keeps the symbol rows. The column header also starts with a field ending in a colon, so it
    // is excluded by name, and the nameless entry 0 has too few fields.
    if (f.size() < 8 || f[0].back() != ':' || f[0] == "Num:") continue;
    symbols.push_back({f[3], f[6], f[7]});
  }
  return symbols;
}

std::string versionOf(const std::string& name) {
  const std::size_t at = name.find('@');
  // For mexFunction@@MEX, at is 11 and the search skips both signs to 13, giving MEX. A single @
  // works the same way.
  return at == std::string::npos ? "" : name.substr(name.find_first_not_of('@', at));
}

TEST(PluginElf, FileMatchesTheWordSize) {
  // sizeof counts the terminating null, hence the - 1 below. The assertion ends the test before
  // the subtraction could wrap around for a short path.
  ASSERT_GE(kPlugin.size(), sizeof kExtension);
  EXPECT_EQ(kPlugin.substr(kPlugin.size() - (sizeof kExtension - 1)), kExtension);
  const std::vector<std::string> header = toolLines(kReadelf, "-h");
  auto has = [&](const std::string& key, const std::string& value) {
    return std::any_of(header.begin(), header.end(), [&](const std::string& line) {
      return line.find(key) != std::string::npos && line.find(value) != std::string::npos;
    });
  };
  EXPECT_TRUE(has("Class:", kElfClass));
  EXPECT_TRUE(has("Machine:", kMachine));
  EXPECT_TRUE(has("Type:", "DYN"));
}

TEST(PluginElf, OnlyExportIsTheEntryPointAtVersionMex) {
  std::vector<std::string> own;
  for (const DynamicSymbol& s : dynamicSymbols()) {
    if (s.section == "UND" || s.name.empty()) continue;
    // The linker's marker of the version node itself.
    if (s.section == "ABS" && s.type == "OBJECT" && s.name == "MEX") continue;
    own.push_back(s.name);
  }
  EXPECT_EQ(own, std::vector<std::string>{"mexFunction@@MEX"});
}

TEST(PluginElf, ImportsTheHostArrayApi) {
  std::set<std::string> imports;
  for (const DynamicSymbol& s : dynamicSymbols()) {
    if (s.section == "UND") imports.insert(s.name);
  }
  EXPECT_EQ(imports.count("mxCreateNumericArray@v7.3"), 1u);
  // Unversioned: it binds to whatever version the host's library defines.
  EXPECT_EQ(imports.count("mxGetData"), 1u);
  EXPECT_EQ(imports.count("mexErrMsgIdAndTxt"), 1u);
}

TEST(PluginElf, CxxRuntimeNeedsOnlyTheOldestVersions) {
  std::set<std::string> versions;
  for (const DynamicSymbol& s : dynamicSymbols()) {
    const std::string version = versionOf(s.name);
    // rfind with position 0 tests for a prefix. A symbol at GLIBCXX_3.4.11, say, passes this
    // filter and then fails the expectation.
    if (version.rfind("GLIBCXX_", 0) == 0 || version.rfind("CXXABI_", 0) == 0) {
      EXPECT_TRUE(version == "GLIBCXX_3.4" || version == "CXXABI_1.3") << s.name;
      versions.insert(version);
    }
  }
  EXPECT_EQ(versions.count("GLIBCXX_3.4"), 1u);  // the table's operator new, at least
}

TEST(PluginElf, DynamicSection) {
  std::set<std::string> needed;
  std::vector<std::string> forbidden;
  for (const std::string& line : toolLines(kReadelf, "-d")) {
    const std::size_t open = line.find("Shared library: [");
    if (line.find("(NEEDED)") != std::string::npos && open != std::string::npos) {
      // 17 is the length of "Shared library: [", so the name runs from there to the closing
      // bracket.
      const std::size_t start = open + 17;
      needed.insert(line.substr(start, line.find(']', start) - start));
    }
    for (const char* tag : {"(RPATH)", "(RUNPATH)", "(TEXTREL)"}) {
      if (line.find(tag) != std::string::npos) forbidden.push_back(line);
    }
    // Text relocations can be marked by a flag instead of a tag of their own, so the flags line is
    // searched too.
    if (line.find("(FLAGS)") != std::string::npos && line.find("TEXTREL") != std::string::npos) {
      forbidden.push_back(line);
    }
  }
  for (const char* library : {"libmx.so", "libmex.so", "libmat.so"}) {
    EXPECT_EQ(needed.count(library), 1u) << library;
  }
  EXPECT_EQ(forbidden, std::vector<std::string>{});
}

TEST(PluginElf, NoStaticConstructorsAndNoStaticUnwinder) {
  // A static constructor shows as _GLOBAL__sub_I_<file>; a statically linked
  // libgcc brings its own definitions of the unwinder.
  std::vector<std::string> offending;
  // Undefined symbols are left out, so an unwinder imported from a shared libgcc does not count.
  for (const std::string& line : toolLines(kNm, "--defined-only")) {
    const std::vector<std::string> f = splitFields(line);
    if (f.empty()) continue;
    const std::string& name = f.back();
    if (name.rfind("_GLOBAL__sub_I", 0) == 0 || name.rfind("_Unwind_", 0) == 0) {
      offending.push_back(name);
    }
  }
  EXPECT_EQ(offending, std::vector<std::string>{});
}

}  // namespace
