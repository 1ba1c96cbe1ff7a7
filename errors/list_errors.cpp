// Prints the catalogue of errors (ornivel/errors.h), one entry a line, in
// tab-separated fields: the identifier, the front ends that raise it (their
// names joined by commas), the R condition class, the Python exception, the
// fault a Python grid's refused row records and the cause; a field the entry
// does not have is empty. The guide's reference
// of errors is written from these lines, and the tests read them.
#include <cstdio>
#include <cstring>

#include "ornivel/errors.h"

namespace {

bool printable(const char* field) {
  return field == nullptr || std::strpbrk(field, "\t\n\r") == nullptr;
}

const char* shown(const char* field) { return field == nullptr ? "" : field; }

}  // namespace

int main() {
  using namespace ornivel::errors;
  for (const Entry& entry : kCatalogue) {
    if (!printable(entry.identifier) || !printable(entry.rCondition) ||
        !printable(entry.pythonException) || !printable(entry.gridFault) ||
        !printable(entry.cause)) {
      std::fprintf(stderr, "list_errors: %s: a field holds a tab or a line break\n",
                   shown(entry.identifier));
      return 1;
    }
    std::printf("%s\t", shown(entry.identifier));
    const char* separator = "";
    for (unsigned bit = 0; bit < sizeof kFrontEndNames / sizeof kFrontEndNames[0]; ++bit) {
      if ((entry.raisedBy & (1u << bit)) != 0) {
        std::printf("%s%s", separator, kFrontEndNames[bit]);
        separator = ",";
      }
    }
    std::printf("\t%s\t%s\t%s\t%s\n", shown(entry.rCondition), shown(entry.pythonException),
                shown(entry.gridFault), shown(entry.cause));
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
