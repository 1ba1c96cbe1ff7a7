# Writes OUTPUT, a C++ source holding the bytes of each file of FILES (a list
# of NAME=PATH=CONTENT_TYPE separated by |; text types are sent as UTF-8) and findPageFile over them.
#   cmake -DOUTPUT=... -DFILES=... -P embed_page_files.cmake
string(REPLACE "|" ";" FILES "${FILES}")
set(arrays "")
set(table "")
set(index 0)
foreach(entry IN LISTS FILES)
  string(REPLACE "=" ";" parts "${entry}")
  list(GET parts 0 name)
  list(GET parts 1 path)
  list(GET parts 2 type)
  if(type MATCHES "^text/")
    string(APPEND type "; charset=utf-8")
  endif()
  file(READ "${path}" hex HEX)
  string(LENGTH "${hex}" hexLength)
  math(EXPR size "${hexLength} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
  string(APPEND arrays "const unsigned char kFile${index}[] = {\n${bytes}0x00};\n")
  string(APPEND table "    {\"${name}\", \"${type}\", kFile${index}, ${size}},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE "${OUTPUT}.new" "// Made by embed_page_files.cmake from the page's built files.
#include \"ornivel/page/page_files.h\"

namespace ornivel_page {

namespace {

${arrays}
const PageFile kFiles[] = {
${table}};

}  // namespace

const PageFile* findPageFile(const std::string& name) {
  for (const PageFile& file : kFiles) {
    if (name == file.name) return &file;
  }
  return nullptr;
}

}  // namespace ornivel_page
")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
