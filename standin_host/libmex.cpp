// libmex of the stand-in host: the plug-in's error routine and the call frame
// it returns to.
//
// A host error does not return into the plug-in. mexErrMsgIdAndTxt formats
// the message into the caller's record and jumps back to the frame that
// standinCallEntryPoint set up before it called the entry point.
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "standin_host.h"

namespace {

struct CallFrame {
  sigjmp_buf jump;
  StandinHostError* error;
  CallFrame* outer;
};

// The innermost call in progress; null outside any call.
CallFrame* currentCall = nullptr;

}  // namespace

extern "C" int standinCallEntryPoint(MexEntryPoint entry, int nlhs, mxArray* plhs[], int nrhs,
                                     const mxArray* prhs[], StandinHostError* error) {
  // Nothing in this frame is written between sigsetjmp and the jump back, so
  // everything read after the jump is as it was before the call.
  CallFrame frame;
  frame.error = error;
  frame.outer = currentCall;
  if (sigsetjmp(frame.jump, 1) != 0) {
    currentCall = frame.outer;
    return 1;
  }
  currentCall = &frame;
  entry(nlhs, plhs, nrhs, prhs);
  currentCall = frame.outer;
  return 0;
}

extern "C" void mexErrMsgIdAndTxt(const char* identifier, const char* format, ...) {
  StandinHostError outside;
  StandinHostError* error = currentCall != nullptr ? currentCall->error : &outside;
  std::snprintf(error->identifier, sizeof error->identifier, "%s",
                identifier != nullptr ? identifier : "");
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(error->message, sizeof error->message, format != nullptr ? format : "", arguments);
  va_end(arguments);
  if (currentCall == nullptr) {
    // Raised by the host itself while no plug-in runs: nothing to return to.
    std::fprintf(stderr, "%s: %s\n", error->identifier, error->message);
    std::exit(1);
  }
  siglongjmp(currentCall->jump, 1);
}
