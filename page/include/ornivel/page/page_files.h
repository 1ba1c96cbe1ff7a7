// The files of the page ornivel serve shows, built into the tool so that
// nothing is fetched from elsewhere at run time.
#pragma once

#include <cstddef>
#include <string>

namespace ornivel_page {

struct PageFile {
  const char* name;  // "index.html", "app.js", "app.css"
  const char* contentType;
  const unsigned char* data;
  std::size_t size;
};

// The file of that name, or null.
const PageFile* findPageFile(const std::string& name);

}  // namespace ornivel_page
