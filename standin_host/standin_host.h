// The stand-in host's own interface, beyond what a plug-in sees in mex.h:
// what the runner needs to build, read and free arrays and to call a
// plug-in's entry point the way a host does.
#pragma once

#include <stddef.h>

#include "mex.h"

extern "C" {

// libmx: the rest of the array API the runner uses.
void mxDestroyArray(mxArray* array);
mxArray* mxCreateSparse(mwSize rows, mwSize columns, mwSize nonzeroCapacity,
                        mxComplexity complexity);
mwSize mxGetNumberOfDimensions(const mxArray* array);
const mwSize* mxGetDimensions(const mxArray* array);
void* mxGetImagData(const mxArray* array);
// Bytes per element of an array's class (0 for a class that is not numeric).
size_t mxGetElementSize(const mxArray* array);

// libmex: one call of a plug-in's entry point. An error the plug-in raises
// through mexErrMsgIdAndTxt ends the call: control comes back here, never
// into the plug-in, with the identifier and message in *error.
typedef void (*MexEntryPoint)(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

struct StandinHostError {
  char identifier[128];
  char message[1024];
};

// Returns 0 when the entry point returned normally, 1 when it raised an
// error. Calls may nest; they must not run on more than one thread at once.
int standinCallEntryPoint(MexEntryPoint entry, int nlhs, mxArray* plhs[], int nrhs,
                          const mxArray* prhs[], StandinHostError* error);
}
