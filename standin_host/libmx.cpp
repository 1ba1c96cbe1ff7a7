// libmx of the stand-in host: numeric arrays, full and sparse.
//
// An array keeps its dimensions exactly as they were asked for (a single
// dimension stays single) so that the runner can show what a plug-in
// created. Data are zero-filled. A failed allocation is a host error: like a
// host, the array functions never return null to a plug-in.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "standin_host.h"

// The dimension word is the platform word: 4 bytes on IA-32, 8 on x86-64.
static_assert(sizeof(mwSize) == sizeof(void*), "mwSize must be the platform word");

struct mxArray_tag {
  mxClassID classId;
  bool complex;
  bool sparse;
  mwSize dimensionCount;
  mwSize* dimensions;
  size_t elementCount;  // product of the dimensions
  size_t storedCount;   // values held: elementCount, or the nonzero capacity of a sparse array
  void* real;
  void* imaginary;
};

namespace {

size_t elementBytes(mxClassID classId) {
  switch (classId) {
    case mxLOGICAL_CLASS:
    case mxINT8_CLASS:
    case mxUINT8_CLASS:
      return 1;
    case mxCHAR_CLASS:
    case mxINT16_CLASS:
    case mxUINT16_CLASS:
      return 2;
    case mxSINGLE_CLASS:
    case mxINT32_CLASS:
    case mxUINT32_CLASS:
      return 4;
    case mxDOUBLE_CLASS:
    case mxINT64_CLASS:
    case mxUINT64_CLASS:
      return 8;
    default:
      return 0;
  }
}

[[noreturn]] void outOfMemory(const char* what) {
  mexErrMsgIdAndTxt("Host:outOfMemory", "Out of memory: cannot create %s.", what);
  std::abort();  // not reached: the error routine does not return
}

// Zero-filled storage for count values of size bytes each. Sets *failed
// when the storage cannot be had; none is needed for no values.
void* zeroedValues(size_t count, size_t bytes, bool* failed) {
  if (count == 0) return nullptr;
  void* values = count > SIZE_MAX / bytes ? nullptr : std::calloc(count, bytes);
  if (values == nullptr) *failed = true;
  return values;
}

mxArray* newArray(mwSize dimensionCount, const mwSize* dimensions, mxClassID classId,
                  mxComplexity complexity, bool sparse, size_t elementCount, size_t storedCount) {
  const size_t bytes = elementBytes(classId);
  bool failed = false;
  auto* array = static_cast<mxArray*>(std::calloc(1, sizeof(mxArray)));
  auto* dims = static_cast<mwSize*>(zeroedValues(dimensionCount, sizeof(mwSize), &failed));
  void* real = zeroedValues(storedCount, bytes, &failed);
  void* imaginary = complexity == mxCOMPLEX ? zeroedValues(storedCount, bytes, &failed) : nullptr;
  if (array == nullptr || failed) {
    std::free(array);
    std::free(dims);
    std::free(real);
    std::free(imaginary);
    outOfMemory(sparse ? "a sparse array of that size" : "an array of that size");
  }
  std::memcpy(dims, dimensions, dimensionCount * sizeof(mwSize));
  array->classId = classId;
  array->complex = complexity == mxCOMPLEX;
  array->sparse = sparse;
  array->dimensionCount = dimensionCount;
  array->dimensions = dims;
  array->elementCount = elementCount;
  array->storedCount = storedCount;
  array->real = real;
  array->imaginary = imaginary;
  return array;
}

// The number of elements, or false when the product overflows.
bool countElements(mwSize dimensionCount, const mwSize* dimensions, size_t* count) {
  size_t product = 1;
  for (mwSize d = 0; d < dimensionCount; ++d) {
    if (dimensions[d] != 0 && product > SIZE_MAX / dimensions[d]) return false;
    product *= dimensions[d];
  }
  *count = product;
  return true;
}

}  // namespace

extern "C" {

mxArray* mxCreateNumericArray(mwSize ndim, const mwSize* dims, mxClassID classid,
                              mxComplexity flag) {
  if (elementBytes(classid) == 0) {
    mexErrMsgIdAndTxt("Host:invalidClass", "mxCreateNumericArray: class %d is not numeric.",
                      static_cast<int>(classid));
  }
  if (ndim == 0 || dims == nullptr) {
    mexErrMsgIdAndTxt("Host:invalidDimensions",
                      "mxCreateNumericArray: at least one dimension is needed.");
  }
  size_t count = 0;
  if (!countElements(ndim, dims, &count)) outOfMemory("an array of that many elements");
  return newArray(ndim, dims, classid, flag, false, count, count);
}

mxArray* mxCreateSparse(mwSize rows, mwSize columns, mwSize nonzeroCapacity,
                        mxComplexity complexity) {
  const mwSize dims[2] = {rows, columns};
  size_t count = 0;
  if (!countElements(2, dims, &count)) outOfMemory("a sparse array of that size");
  return newArray(2, dims, mxDOUBLE_CLASS, complexity, true, count, nonzeroCapacity);
}

void mxDestroyArray(mxArray* array) {
  if (array == nullptr) return;
  std::free(array->real);
  std::free(array->imaginary);
  std::free(array->dimensions);
  std::free(array);
}

void* mxGetData(const mxArray* array) { return array->real; }
void* mxGetImagData(const mxArray* array) { return array->imaginary; }
size_t mxGetNumberOfElements(const mxArray* array) { return array->elementCount; }
mwSize mxGetNumberOfDimensions(const mxArray* array) { return array->dimensionCount; }
const mwSize* mxGetDimensions(const mxArray* array) { return array->dimensions; }
mxClassID mxGetClassID(const mxArray* array) { return array->classId; }
size_t mxGetElementSize(const mxArray* array) { return elementBytes(array->classId); }
bool mxIsDouble(const mxArray* array) { return array->classId == mxDOUBLE_CLASS; }
bool mxIsComplex(const mxArray* array) { return array->complex; }
bool mxIsSparse(const mxArray* array) { return array->sparse; }
}
