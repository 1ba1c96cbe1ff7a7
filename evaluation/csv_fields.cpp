#include "ornivel/csv_fields.h"

namespace ornivel {

// The fields of a CSV line, or false with the problem.
bool splitCsvFields(std::string_view line, std::vector<std::string>* fields, std::string* problem,
                    char separator) {
  fields->clear();
  std::string field;
  std::size_t i = 0;
  for (;;) {
    field.clear();
    if (i < line.size() && line[i] == '"') {
      ++i;
      for (;;) {
        if (i >= line.size()) {
          *problem = "a quoted field has no closing quote";
          return false;
        }
        if (line[i] == '"') {
          if (i + 1 < line.size() && line[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field += line[i++];
      }
      if (i < line.size() && line[i] != separator) {
        *problem = "text after a quoted field's closing quote";
        return false;
      }
    } else {
      const std::size_t comma = line.find(separator, i);
      const std::size_t end = comma == std::string_view::npos ? line.size() : comma;
      field.assign(line.substr(i, end - i));
      i = end;
    }
    fields->push_back(field);
    if (i >= line.size()) return true;
    ++i;  // the separator
  }
}

}  // namespace ornivel

namespace ornivel {

std::string csvField(std::string_view text) {
  const bool quoted = text.find_first_of(",;\"\r\n") != std::string_view::npos ||
                      (!text.empty() && (text.front() == ' ' || text.back() == ' '));
  if (!quoted) return std::string(text);
  std::string out = "\"";
  for (const char ch : text) {
    if (ch == '"') out += '"';
    out += ch;
  }
  return out + "\"";
}

}  // namespace ornivel
