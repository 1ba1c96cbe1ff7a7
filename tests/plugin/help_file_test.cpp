// The help file beside the plug-in lists, under "Errors", the same error
// identifiers as the error catalogue: no more, no fewer.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>

#include "ornivel/error_catalogue.h"

namespace {

// The identifiers at the start of the lines of the help's "Errors" list.
std::set<std::string> listedIdentifiers(const std::string& help) {
  std::set<std::string> listed;
  const std::size_t start = help.find("%   Errors (error identifiers)");
  if (start == std::string::npos) return listed;
  const std::size_t end = help.find("\n%\n", start);
  const std::string section = help.substr(start, end - start);
  const std::regex entry(R"(\n%\s+(Ornivel:[A-Za-z]+)\s)");
  for (auto it = std::sregex_iterator(section.begin(), section.end(), entry);
       it != std::sregex_iterator(); ++it) {
    listed.insert((*it)[1]);
  }
  return listed;
}

TEST(HelpFile, ListsEveryIdentifierOfTheCatalogue) {
  std::ifstream file(ORNIVEL_HELP_FILE);
  ASSERT_TRUE(file) << ORNIVEL_HELP_FILE;
  const std::string help((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const std::set<std::string> listed = listedIdentifiers(help);

  std::set<std::string> catalogue;
  for (const ornivel::ErrorEntry& entry : ornivel::kErrorCatalogue) {
    catalogue.insert(entry.identifier);
  }
  EXPECT_EQ(listed, catalogue);
}

}  // namespace
