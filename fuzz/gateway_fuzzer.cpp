// The plug-in's entry point as a host calls it, with whatever arrays a user
// can put together: any number of inputs (0 to 6), any class, shape,
// complexity and content, any N and percentages, short and long weights.
//
// The input arrays are the stand-in host's, whose data are allocations of
// exactly their size, so the address sanitizer sees any read past an input.
// Beyond the sanitizers, every call must end in one of two ways:
//   - a host error raised by the gateway, with one of its own identifiers and
//     a message; or
//   - a result of N doubles (N = the first input truncated) that is a
//     boundary: whole values, at least 1, never falling and rising by at most
//     1 per sample size, the last element the split count + 1, and the same
//     bits when the call is made again.
// An accepted call with weights must have been given at least N+1 of them,
// and a call asking for more than one output is refused as such.
//
// Decoding, one byte at a time (missing bytes read as 0):
//   call byte        inputs = b % 7, outputs requested = (b / 7) % 3
//   per input:
//     shape byte     class = bits 0-3 (0-11: the numeric classes from double
//                    on, 12: sparse double, 13-15: double), complex = bit 4,
//                    layout = bits 5-6 (1xn, nx1, n, 1x1xn)
//     count byte     inputs 1-3: b % 4 = 0: 1 element, 1: none, 2: two,
//                                3: the next byte's value
//                    input 4 (weights): b % 8 = 0: none, 1: N-1, 2: N, 3: N+1,
//                                4: N+2, 5: 2N+5, 6: one, 7: the next byte's value
//     values         doubles: a selector byte each (see decodeDouble);
//                    other classes: raw bytes
// N is bounded so that walks stay cheap: a first element whose truncation is
// a valid N above kLargestWalkedN (1001, which the special values reach) is
// folded into 1..kFoldedN, except where the call is certain to be rejected
// before any table exists (four inputs, whose weights are then always fewer
// than N+1).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "input_arrays.h"
#include "ornivel/element_conversion.h"
#include "ornivel/error_catalogue.h"
#include "ornivel/host_inputs.h"
#include "ornivel/input_checks.h"
#include "same_bits.h"
#include "standin_host.h"

namespace {

constexpr double kLargestWalkedN = 1001;
constexpr double kFoldedN = 256;
constexpr std::size_t kMostValues = 5000;

class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t next() { return position_ < size_ ? data_[position_++] : 0; }
  void fill(void* out, std::size_t count) {
    auto* bytes = static_cast<std::uint8_t*>(out);
    for (std::size_t k = 0; k < count; ++k) bytes[k] = next();
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t position_ = 0;
};

// Values that sit on or next to the edges of what the gateway accepts.
const double kSpecialValues[] = {1.0,
                                 0.0,
                                 -0.0,
                                 0.5,
                                 -0.5,
                                 0.9999999999999999,
                                 1.5,
                                 10.9,
                                 -1.0,
                                 -10.0,
                                 -100.0,
                                 99.99,
                                 100.0,
                                 109.99,
                                 110.0,
                                 5e-324,
                                 1e-300,
                                 std::numeric_limits<double>::quiet_NaN(),
                                 -std::numeric_limits<double>::quiet_NaN(),
                                 std::numeric_limits<double>::infinity(),
                                 -std::numeric_limits<double>::infinity(),
                                 2147483647.0,
                                 2147483647.5,
                                 2147483648.0,
                                 4294967296.0,
                                 -2147483648.0,
                                 1e300,
                                 std::numeric_limits<double>::max(),
                                 -std::numeric_limits<double>::max(),
                                 1000.0,
                                 1001.0,
                                 1e-9,
                                 -1e-9,
                                 33.333333333333336,
                                 0.1,
                                 -5.0};
constexpr unsigned kSpecialCount = sizeof kSpecialValues / sizeof kSpecialValues[0];
static_assert(kSpecialCount <= 40, "selectors 0..39 pick the special values");

// Selector 0..39: a special value; 40..254: the whole number selector - 40;
// 255: the next eight bytes as a double.
double decodeDouble(Bytes& bytes) {
  const unsigned selector = bytes.next();
  if (selector < 40) return kSpecialValues[selector % kSpecialCount];
  if (selector < 255) return static_cast<double>(selector - 40);
  double value = 0;
  bytes.fill(&value, sizeof value);
  return value;
}

const mxClassID kClasses[] = {mxDOUBLE_CLASS, mxSINGLE_CLASS, mxLOGICAL_CLASS, mxCHAR_CLASS,
                              mxINT8_CLASS,   mxUINT8_CLASS,  mxINT16_CLASS,   mxUINT16_CLASS,
                              mxINT32_CLASS,  mxUINT32_CLASS, mxINT64_CLASS,   mxUINT64_CLASS};

// The element count of input index; weights are counted against n.
std::size_t decodeCount(Bytes& bytes, int index, double n) {
  const unsigned code = bytes.next();
  if (index < 3) {
    switch (code % 4) {
      case 0:
        return 1;
      case 1:
        return 0;
      case 2:
        return 2;
      default:
        return bytes.next();
    }
  }
  double count = 0;
  switch (code % 8) {
    case 0:
      count = 0;
      break;
    case 1:
      count = n - 1;
      break;
    case 2:
      count = n;
      break;
    case 3:
      count = n + 1;
      break;
    case 4:
      count = n + 2;
      break;
    case 5:
      count = 2 * n + 5;
      break;
    case 6:
      count = 1;
      break;
    default:
      count = bytes.next();
      break;
  }
  // Weights for an N too large to walk stay short, so that the call is
  // rejected before any table exists.
  if (!(n <= kLargestWalkedN) || !(count >= 0) || count > static_cast<double>(kMostValues)) {
    return 3;
  }
  return static_cast<std::size_t>(count);
}

struct Input {
  mxArray* array = nullptr;
  double first = 0;  // the first value as the gateway reads it (numeric and logical classes)
  std::size_t count = 0;
};

Input decodeInput(Bytes& bytes, int index, double n) {
  const unsigned shape = bytes.next();
  const unsigned classCode = (shape & 15) > 12 ? 0 : shape & 15;
  const bool complex = ((shape >> 4) & 1) != 0;
  const unsigned layout = (shape >> 5) & 3;
  const std::size_t count = decodeCount(bytes, index, n);

  Input input;
  input.count = count;
  ornivel_standin::InputArrayPlan plan;
  plan.complex = complex;
  if (classCode == 12) {
    plan.sparse = true;
    plan.dims = {count == 0 ? mwSize{0} : mwSize{1}, count};
  } else {
    plan.classId = kClasses[classCode];
    switch (layout) {
      case 0:
        plan.dims = {count == 0 ? mwSize{0} : mwSize{1}, count};
        break;
      case 1:
        plan.dims = {count, 1};
        break;
      case 2:
        plan.dims = {count};
        break;
      default:
        plan.dims = {1, 1, count};
        break;
    }
  }
  input.array = ornivel_standin::createInputArray(plan, {});
  const mxClassID classId = classCode == 12 ? mxDOUBLE_CLASS : kClasses[classCode];
  if (count == 0) return input;
  if (classId == mxDOUBLE_CLASS) {
    auto* values = static_cast<double*>(mxGetData(input.array));
    for (std::size_t k = 0; k < count; ++k) values[k] = decodeDouble(bytes);
    input.first = values[0];
    if (complex) {
      auto* imaginary = static_cast<double*>(mxGetImagData(input.array));
      imaginary[0] = decodeDouble(bytes);
    }
  } else {
    bytes.fill(mxGetData(input.array), count * mxGetElementSize(input.array));
    ornivel::ElementType type;
    if (!complex && ornivel::elementTypeOf(classId, &type)) {
      input.first = ornivel::valueAt(input.array, 0);
    }
  }
  return input;
}

// A first input that would make a walk too long for a fuzzer is folded into
// 1..kFoldedN, keeping its fractional part.
void boundPopulation(Input& input) {
  if (input.count == 0) return;
  const double whole = std::trunc(input.first);
  if (!(whole > kLargestWalkedN && whole <= 2147483647.0)) return;
  const double folded = std::fmod(whole, kFoldedN) + 1.0;
  void* data = mxGetData(input.array);
  switch (mxGetClassID(input.array)) {
    case mxDOUBLE_CLASS:
      static_cast<double*>(data)[0] = folded + (input.first - whole);
      break;
    case mxSINGLE_CLASS:
      static_cast<float*>(data)[0] = static_cast<float>(folded);
      break;
    case mxINT16_CLASS:
      static_cast<std::int16_t*>(data)[0] = static_cast<std::int16_t>(folded);
      break;
    case mxUINT16_CLASS:
      static_cast<std::uint16_t*>(data)[0] = static_cast<std::uint16_t>(folded);
      break;
    case mxINT32_CLASS:
      static_cast<std::int32_t*>(data)[0] = static_cast<std::int32_t>(folded);
      break;
    case mxUINT32_CLASS:
      static_cast<std::uint32_t*>(data)[0] = static_cast<std::uint32_t>(folded);
      break;
    case mxINT64_CLASS:
      static_cast<std::int64_t*>(data)[0] = static_cast<std::int64_t>(folded);
      break;
    case mxUINT64_CLASS:
      static_cast<std::uint64_t*>(data)[0] = static_cast<std::uint64_t>(folded);
      break;
    default:
      return;  // 8-bit classes and logical never exceed the walked range
  }
  input.first = ornivel::valueAt(input.array, 0);
}

[[noreturn]] void fault(const char* what) {
  std::fprintf(stderr, "gateway fuzzer: %s\n", what);
  std::abort();
}

bool isGatewayIdentifier(const char* identifier) {
  for (const ornivel::ErrorEntry& entry : ornivel::kErrorCatalogue) {
    if (entry.raisedByPlugin && std::strcmp(identifier, entry.identifier) == 0) return true;
  }
  return false;
}

// Checks an accepted call's result; returns its values.
std::vector<double> checkResult(const mxArray* result, const std::vector<Input>& inputs) {
  if (result == nullptr) fault("accepted call left output 1 empty");
  if (mxGetClassID(result) != mxDOUBLE_CLASS || mxIsComplex(result) || mxIsSparse(result)) {
    fault("output 1 is not a real full double array");
  }
  if (inputs.size() < 3) fault("a call with fewer than three inputs was accepted");
  const double whole = std::trunc(inputs[0].first);
  if (!(whole >= 1 && whole <= kLargestWalkedN)) fault("accepted an N outside 1..2^31-1");
  const auto n = static_cast<std::int32_t>(whole);
  if (mxGetNumberOfElements(result) != static_cast<std::size_t>(n)) {
    fault("output 1 does not hold N elements");
  }
  if (inputs.size() == 4 && inputs[3].count < static_cast<std::size_t>(n) + 1) {
    fault("accepted fewer than N+1 weights");
  }
  const auto* values = static_cast<const double*>(mxGetData(result));
  std::vector<double> boundary(values, values + n);
  for (std::int32_t j = 0; j + 1 < n; ++j) {
    const double b = boundary[static_cast<std::size_t>(j)];
    if (!(b >= 1 && b <= j + 2 && b == std::trunc(b))) fault("a walked value is out of range");
    if (j > 0) {
      const double rise = b - boundary[static_cast<std::size_t>(j) - 1];
      if (rise != 0 && rise != 1) fault("the walk falls or rises by more than 1");
    }
  }
  const std::int32_t splitCount = ornivel::splitCountOf(n, inputs[1].first);
  if (boundary.back() != splitCount + 1) fault("the last element is not the split count + 1");
  return boundary;
}

struct CallResult {
  bool failed = false;
  StandinHostError error{};
  std::vector<double> boundary;
};

CallResult call(int outputCount, const std::vector<Input>& inputs) {
  std::vector<const mxArray*> prhs;
  for (const Input& input : inputs) prhs.push_back(input.array);
  // A host always has room for the first output.
  std::vector<mxArray*> plhs(static_cast<std::size_t>(outputCount > 0 ? outputCount : 1), nullptr);
  CallResult result;
  result.failed =
      standinCallEntryPoint(mexFunction, outputCount, plhs.data(), static_cast<int>(prhs.size()),
                            prhs.empty() ? nullptr : prhs.data(), &result.error) != 0;
  if (result.failed) {
    if (!isGatewayIdentifier(result.error.identifier)) fault(result.error.identifier);
    if ((outputCount > 1) !=
        (std::strcmp(result.error.identifier,
                     ornivel::errorIdentifier(ornivel::ErrorKind::tooManyOutputs)) == 0)) {
      fault("more than one output requested, and not refused as such (or the reverse)");
    }
    if (result.error.message[0] == '\0') fault("a host error without a message");
  } else {
    if (outputCount > 1) fault("a call asking for two outputs was accepted");
    result.boundary = checkResult(plhs[0], inputs);
  }
  for (mxArray* output : plhs) mxDestroyArray(output);
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes bytes(data, size);
  const unsigned callByte = bytes.next();
  const int inputCount = static_cast<int>(callByte % 7);
  const int outputCount = static_cast<int>((callByte / 7) % 3);

  std::vector<Input> inputs;
  double n = 10;
  for (int index = 0; index < inputCount; ++index) {
    inputs.push_back(decodeInput(bytes, index, n));
    if (index == 0) {
      if (inputCount != 4) boundPopulation(inputs[0]);
      n = std::trunc(inputs[0].first);
    }
  }

  const CallResult first = call(outputCount, inputs);
  if (!first.failed && first.boundary.size() <= 256) {
    // Nothing survives a call: the same inputs give the same bits.
    const CallResult again = call(outputCount, inputs);
    if (again.failed || !ornivel_reference::sameBits(first.boundary, again.boundary)) {
      fault("a repeated call gave another result");
    }
  }
  for (Input& input : inputs) mxDestroyArray(input.array);
  return 0;
}
