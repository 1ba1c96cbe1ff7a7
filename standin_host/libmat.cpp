// libmat of the stand-in host. A plug-in links against it as it does against
// a real host's, but calls nothing in it; the stand-in keeps no data files,
// so opening one always fails.
#include <cstdio>

extern "C" {

struct MATFile_tag;
typedef struct MATFile_tag MATFile;

MATFile* matOpen(const char* filename, const char* mode) {
  static_cast<void>(filename);
  static_cast<void>(mode);
  return nullptr;
}

int matClose(MATFile* file) { return file == nullptr ? EOF : 0; }
}
