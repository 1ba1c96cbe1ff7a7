/* Our own declarations of the part of the host's array and plug-in API that
 * the gateway and the stand-in host use. Written from the API's public
 * behaviour; kept in a folder of its own so that a real host's headers (for
 * instance Octave's) take its place without being shadowed. */
#ifndef ORNIVEL_HOST_API_MEX_H
#define ORNIVEL_HOST_API_MEX_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#include <cstdbool>
extern "C" {
#else
#include <stdbool.h>
#endif

/* The host's array: opaque to the plug-in. */
typedef struct mxArray_tag mxArray;

/* Sizes and dimensions: the platform's word (4 bytes on IA-32, 8 on x86-64). */
typedef size_t mwSize;

/* A character of a char array's data: a UTF-16 code unit. */
typedef uint16_t mxChar;

typedef enum {
  mxUNKNOWN_CLASS = 0,
  mxCELL_CLASS,
  mxSTRUCT_CLASS,
  mxLOGICAL_CLASS,
  mxCHAR_CLASS,
  mxVOID_CLASS,
  mxDOUBLE_CLASS,
  mxSINGLE_CLASS,
  mxINT8_CLASS,
  mxUINT8_CLASS,
  mxINT16_CLASS,
  mxUINT16_CLASS,
  mxINT32_CLASS,
  mxUINT32_CLASS,
  mxINT64_CLASS,
  mxUINT64_CLASS,
  mxFUNCTION_CLASS
} mxClassID;

typedef enum { mxREAL = 0, mxCOMPLEX = 1 } mxComplexity;

/* libmx: arrays. */
mxArray* mxCreateNumericArray(mwSize ndim, const mwSize* dims, mxClassID classid,
                              mxComplexity flag);
void* mxGetData(const mxArray* array);
size_t mxGetNumberOfElements(const mxArray* array);
mxClassID mxGetClassID(const mxArray* array);
bool mxIsDouble(const mxArray* array);
bool mxIsComplex(const mxArray* array);
bool mxIsSparse(const mxArray* array);

/* libmex: the plug-in's link to the host. mexErrMsgIdAndTxt does not return:
 * the host takes control back and reports the error to the user. */
void mexErrMsgIdAndTxt(const char* identifier, const char* format, ...);

/* The entry point every plug-in exports. */
void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

#ifdef __cplusplus
}
#endif

#endif
