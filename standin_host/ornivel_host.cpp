// ornivel-host: loads a plug-in file and calls its entry point once, the way
// a host does when a user calls the plug-in's function.
//
//   ornivel-host [OPTIONS] [--] PLUGIN [N [LIMIT [ODDS [W0 ... WN]]]]
//
// N, LIMIT and ODDS become inputs 1 to 3 and the weights input 4, each a row
// of doubles; a value may list several elements separated by commas
// ("10,99"). Negative numbers are values; an argument starting with "--" is
// an option until "--" ends the options.
//
// On success the first line of standard output shows the dimensions of
// output 1 as the plug-in created them, joined by "x" ("10" for a single
// dimension of 10), and the second line its values separated by single
// spaces. A host error prints "identifier: message" on standard error and
// exits with status 1; a usage or loading problem exits with status 2; a
// result that is not a real double array exits with status 3.
#include <dlfcn.h>
#include <sys/resource.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "input_arrays.h"
#include "standin_host.h"

namespace {

const char kUsage[] =
    "usage: ornivel-host [OPTIONS] [--] PLUGIN [N [LIMIT [ODDS [W0 ... WN]]]]\n"
    "  --inputs K          pass K inputs (default: as many as given); inputs beyond\n"
    "                      the given ones are empty double arrays\n"
    "  --outputs K         request K outputs (default 1)\n"
    "  --no-output         request no output (same as --outputs 0)\n"
    "  --empty I           input I is an empty (0x0) double array\n"
    "  --class I NAME      input I holds its values as NAME: double single logical char\n"
    "                      int8 uint8 int16 uint16 int32 uint32 int64 uint64\n"
    "  --complex I         input I is complex (imaginary parts 0)\n"
    "  --sparse I          input I is a sparse double array\n"
    "  --text I STRING     input I is a char row holding STRING ('sample')\n"
    "  --memory-limit B    limit the address space to B bytes during the call\n"
    "  --x87-control W     the caller's x87 control word during the call (hex)\n"
    "  --x87-flags F       x87 exception flags already raised when the call starts\n"
    "                      (hex, bits 0-5; only flags of masked exceptions)\n"
    "  --mxcsr W           the caller's SSE control and status register (hex)\n"
    "                      With any of these three, a last line on standard output\n"
    "                      shows the state found right after the call:\n"
    "                      fp x87-control 0x037f x87-status 0x0000 mxcsr 0x1f80\n"
    "  --                  end of options\n";

struct InputPlan {
  std::vector<double> values;
  std::vector<std::string> texts;  // the values as written, for exact 64-bit integers
  mxClassID classId = mxDOUBLE_CLASS;
  bool empty = false;
  bool complex = false;
  bool sparse = false;
};

struct Options {
  std::string plugin;
  std::vector<InputPlan> inputs;
  long inputCount = -1;  // -1: as many as given
  long outputCount = 1;
  long long memoryLimit = -1;
  // The caller's floating-point state during the call, when set.
  bool setFpState = false;
  unsigned long x87Control = 0x037F;
  unsigned long x87Flags = 0;
  unsigned long mxcsr = 0x1F80;
  // Changes to inputs, applied once their number is known.
  std::vector<long> emptyInputs, complexInputs, sparseInputs;
  std::vector<std::pair<long, mxClassID>> classInputs;
  std::vector<std::pair<long, std::string>> textInputs;
};

[[noreturn]] void usageError(const std::string& message) {
  std::fprintf(stderr, "ornivel-host: %s\n%s", message.c_str(), kUsage);
  std::exit(2);
}

bool parseDouble(const std::string& text, double* value) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  *value = std::strtod(text.c_str(), &end);
  // An overflow to infinity is refused; underflow to a subnormal is a value.
  return *end == '\0' && !(errno == ERANGE && std::isinf(*value));
}

long parseCount(const std::string& option, const char* text, long smallest) {
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (*text == '\0' || *end != '\0' || errno != 0 || value < smallest) {
    usageError(option + " needs a whole number of at least " + std::to_string(smallest) +
               ", not '" + text + "'");
  }
  return value;
}

unsigned long parseHex(const std::string& option, const char* text, unsigned long largest) {
  char* end = nullptr;
  errno = 0;
  const unsigned long value = std::strtoul(text, &end, 16);
  if (*text == '\0' || *end != '\0' || errno != 0 || value > largest) {
    usageError(option + " needs a hexadecimal value up to " + std::to_string(largest) + ", not '" +
               text + "'");
  }
  return value;
}

void parseValues(const std::string& text, InputPlan* input) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    const std::string item = text.substr(start, comma - start);
    double value = 0;
    if (!parseDouble(item, &value)) usageError("'" + text + "' is not a number or list of numbers");
    input->values.push_back(value);
    input->texts.push_back(item);
    if (comma == std::string::npos) return;
    start = comma + 1;
  }
}

mxClassID parseClass(const std::string& name) {
  static const struct {
    const char* name;
    mxClassID classId;
  } kClasses[] = {
      {"double", mxDOUBLE_CLASS}, {"single", mxSINGLE_CLASS}, {"logical", mxLOGICAL_CLASS},
      {"char", mxCHAR_CLASS},     {"int8", mxINT8_CLASS},     {"uint8", mxUINT8_CLASS},
      {"int16", mxINT16_CLASS},   {"uint16", mxUINT16_CLASS}, {"int32", mxINT32_CLASS},
      {"uint32", mxUINT32_CLASS}, {"int64", mxINT64_CLASS},   {"uint64", mxUINT64_CLASS}};
  for (const auto& c : kClasses) {
    if (name == c.name) return c.classId;
  }
  usageError("unknown class '" + name + "'");
}

Options parseOptions(int argc, char** argv) {
  Options options;
  std::vector<std::string> positional;
  bool optionsEnded = false;
  for (int a = 1; a < argc; ++a) {
    const std::string arg = argv[a];
    if (optionsEnded || arg.compare(0, 2, "--") != 0) {
      positional.push_back(arg);
      continue;
    }
    auto next = [&]() -> const char* {
      if (a + 1 >= argc) usageError(arg + " needs a value");
      return argv[++a];
    };
    if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--inputs") {
      options.inputCount = parseCount(arg, next(), 0);
    } else if (arg == "--outputs") {
      options.outputCount = parseCount(arg, next(), 0);
    } else if (arg == "--no-output") {
      options.outputCount = 0;
    } else if (arg == "--empty") {
      options.emptyInputs.push_back(parseCount(arg, next(), 1));
    } else if (arg == "--complex") {
      options.complexInputs.push_back(parseCount(arg, next(), 1));
    } else if (arg == "--sparse") {
      options.sparseInputs.push_back(parseCount(arg, next(), 1));
    } else if (arg == "--class") {
      const long input = parseCount(arg, next(), 1);
      options.classInputs.emplace_back(input, parseClass(next()));
    } else if (arg == "--text") {
      const long input = parseCount(arg, next(), 1);
      options.textInputs.emplace_back(input, next());
    } else if (arg == "--memory-limit") {
      options.memoryLimit = parseCount(arg, next(), 1);
    } else if (arg == "--x87-control") {
      options.x87Control = parseHex(arg, next(), 0xFFFF);
      options.setFpState = true;
    } else if (arg == "--x87-flags") {
      options.x87Flags = parseHex(arg, next(), 0x3F);
      options.setFpState = true;
    } else if (arg == "--mxcsr") {
      options.mxcsr = parseHex(arg, next(), 0xFFFF);
      options.setFpState = true;
    } else if (arg == "--help") {
      std::fputs(kUsage, stdout);
      std::exit(0);
    } else {
      usageError("unknown option " + arg);
    }
  }
  if (positional.empty()) usageError("no plug-in file given");
  options.plugin = positional[0];
  for (std::size_t p = 1; p < positional.size() && p <= 3; ++p) {
    InputPlan input;
    parseValues(positional[p], &input);
    options.inputs.push_back(input);
  }
  if (positional.size() > 4) {
    InputPlan weights;
    for (std::size_t p = 4; p < positional.size(); ++p) {
      parseValues(positional[p], &weights);
    }
    options.inputs.push_back(weights);
  }

  if (options.inputCount < 0) options.inputCount = static_cast<long>(options.inputs.size());
  if (options.inputCount > 64) usageError("at most 64 inputs");
  if (options.outputCount > 64) usageError("at most 64 outputs");
  while (static_cast<long>(options.inputs.size()) < options.inputCount) {
    InputPlan surplus;
    surplus.empty = true;
    options.inputs.push_back(surplus);
  }
  options.inputs.resize(static_cast<std::size_t>(options.inputCount));
  auto input = [&](long index, const char* option) -> InputPlan& {
    if (index > options.inputCount) {
      usageError(std::string(option) + " " + std::to_string(index) + ": only " +
                 std::to_string(options.inputCount) + " inputs are passed");
    }
    return options.inputs[static_cast<std::size_t>(index - 1)];
  };
  for (long i : options.emptyInputs) input(i, "--empty").empty = true;
  for (long i : options.complexInputs) input(i, "--complex").complex = true;
  for (long i : options.sparseInputs) input(i, "--sparse").sparse = true;
  for (const auto& c : options.classInputs) input(c.first, "--class").classId = c.second;
  for (const auto& t : options.textInputs) {
    InputPlan& text = input(t.first, "--text");
    text = InputPlan();
    text.classId = mxCHAR_CLASS;
    for (const char ch : t.second) text.values.push_back(static_cast<unsigned char>(ch));
    text.empty = t.second.empty();
  }
  return options;
}

// A 64-bit integer written in decimal is stored exactly, not through a
// double (which would round it beyond 2^53); text that is not a whole number
// of the class keeps the saturated value the array was made with.
template <typename Integer>
void storeExactIntegers(mxArray* array, const InputPlan& plan) {
  auto* out = static_cast<Integer*>(mxGetData(array));
  for (std::size_t k = 0; k < plan.texts.size(); ++k) {
    const char* text = plan.texts[k].c_str();
    char* end = nullptr;
    errno = 0;
    const Integer exact = std::numeric_limits<Integer>::is_signed
                              ? static_cast<Integer>(std::strtoll(text, &end, 10))
                              : static_cast<Integer>(std::strtoull(text, &end, 10));
    const bool whole = *text != '\0' && *end == '\0' && errno == 0 &&
                       (std::numeric_limits<Integer>::is_signed || *text != '-');
    if (whole) out[k] = exact;
  }
}

mxArray* buildInput(const InputPlan& plan) {
  ornivel_standin::InputArrayPlan array;
  array.classId = plan.classId;
  array.complex = plan.complex;
  array.sparse = plan.sparse;
  mxArray* input =
      ornivel_standin::createInputArray(array, plan.empty ? std::vector<double>{} : plan.values);
  if (!plan.empty && !plan.sparse && plan.classId == mxINT64_CLASS) {
    storeExactIntegers<std::int64_t>(input, plan);
  } else if (!plan.empty && !plan.sparse && plan.classId == mxUINT64_CLASS) {
    storeExactIntegers<std::uint64_t>(input, plan);
  }
  return input;
}

void limitAddressSpace(long long bytes) {
  rlimit limit;
  if (getrlimit(RLIMIT_AS, &limit) != 0) return;
  limit.rlim_cur = static_cast<rlim_t>(bytes);
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_cur > limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
  }
  if (setrlimit(RLIMIT_AS, &limit) != 0) {
    std::fprintf(stderr, "ornivel-host: cannot limit the address space: %s\n",
                 std::strerror(errno));
    std::exit(2);
  }
}

void liftAddressSpaceLimit() {
  rlimit limit;
  if (getrlimit(RLIMIT_AS, &limit) != 0) return;
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_AS, &limit);
}

struct X87Environment {
  std::uint32_t words[7];  // control, status, tag, then pointers (fnstenv)
};

struct FpStateSeen {
  std::uint16_t x87Control;
  std::uint16_t x87Status;
  std::uint32_t mxcsr;
};

// Calls the entry point with the caller's floating-point state set as asked,
// reads the state right after the call and goes back to the default state
// before any arithmetic of the runner runs again. Nothing between setting
// the state and the call, or between the call and reading it, is arithmetic.
__attribute__((noipa)) int callInFpState(const Options& options, MexEntryPoint entry,
                                         std::vector<mxArray*>& outputs,
                                         std::vector<const mxArray*>& inputs,
                                         StandinHostError* error, FpStateSeen* seen) {
  X87Environment x87;
  __asm__ volatile("fnstenv %0" : "=m"(x87) : : "memory");
  x87.words[0] = (x87.words[0] & 0xFFFF0000u) | static_cast<std::uint32_t>(options.x87Control);
  // Flags only, stack empty, no condition codes: the status word the call
  // must give back.
  x87.words[1] = (x87.words[1] & 0xFFFF0000u) | static_cast<std::uint32_t>(options.x87Flags);
  x87.words[2] = x87.words[2] | 0xFFFFu;
  const std::uint32_t mxcsr = static_cast<std::uint32_t>(options.mxcsr);
  __asm__ volatile("fldenv %0" : : "m"(x87) : "memory");
  __asm__ volatile("ldmxcsr %0" : : "m"(mxcsr) : "memory");
  const int failed =
      standinCallEntryPoint(entry, static_cast<int>(options.outputCount), outputs.data(),
                            static_cast<int>(inputs.size()), inputs.data(), error);
  __asm__ volatile("fnstcw %0" : "=m"(seen->x87Control) : : "memory");
  __asm__ volatile("fnstsw %0" : "=m"(seen->x87Status) : : "memory");
  __asm__ volatile("stmxcsr %0" : "=m"(seen->mxcsr) : : "memory");
  const std::uint16_t defaultControl = 0x037F;
  const std::uint32_t defaultMxcsr = 0x1F80;
  __asm__ volatile("fnclex\n\tfldcw %0" : : "m"(defaultControl) : "memory");
  __asm__ volatile("ldmxcsr %0" : : "m"(defaultMxcsr) : "memory");
  return failed;
}

// Prints output 1; returns the exit status.
int printResult(const mxArray* result) {
  if (result == nullptr) {
    std::fprintf(stderr, "ornivel-host: the plug-in returned without setting output 1\n");
    return 3;
  }
  if (mxGetClassID(result) != mxDOUBLE_CLASS || mxIsComplex(result) || mxIsSparse(result)) {
    std::fprintf(stderr, "ornivel-host: output 1 is not a real, full double array (class %d)\n",
                 static_cast<int>(mxGetClassID(result)));
    return 3;
  }
  const mwSize* dims = mxGetDimensions(result);
  for (mwSize d = 0; d < mxGetNumberOfDimensions(result); ++d) {
    std::printf(d == 0 ? "%llu" : "x%llu", static_cast<unsigned long long>(dims[d]));
  }
  std::printf("\n");
  const auto* values = static_cast<const double*>(mxGetData(result));
  for (std::size_t k = 0; k < mxGetNumberOfElements(result); ++k) {
    std::printf(k == 0 ? "%.17g" : " %.17g", values[k]);
  }
  std::printf("\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parseOptions(argc, argv);

  void* plugin = dlopen(options.plugin.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (plugin == nullptr) {
    std::fprintf(stderr, "ornivel-host: cannot load %s: %s\n", options.plugin.c_str(), dlerror());
    return 2;
  }
  // The entry point a host looks for: mexFunction at version MEX.
  auto entry = reinterpret_cast<MexEntryPoint>(dlvsym(plugin, "mexFunction", "MEX"));
  if (entry == nullptr) {
    std::fprintf(stderr, "ornivel-host: %s has no mexFunction at version MEX: %s\n",
                 options.plugin.c_str(), dlerror());
    dlclose(plugin);
    return 2;
  }

  std::vector<const mxArray*> inputs;
  for (const InputPlan& plan : options.inputs) inputs.push_back(buildInput(plan));
  // A host always has room for the first output, even when none is asked for.
  std::vector<mxArray*> outputs(
      static_cast<std::size_t>(options.outputCount > 0 ? options.outputCount : 1), nullptr);

  StandinHostError error;
  if (options.memoryLimit > 0) limitAddressSpace(options.memoryLimit);
  FpStateSeen seen{};
  const int failed =
      options.setFpState
          ? callInFpState(options, entry, outputs, inputs, &error, &seen)
          : standinCallEntryPoint(entry, static_cast<int>(options.outputCount), outputs.data(),
                                  static_cast<int>(inputs.size()), inputs.data(), &error);
  if (options.memoryLimit > 0) liftAddressSpaceLimit();

  int status = 0;
  if (failed != 0) {
    std::fprintf(stderr, "%s: %s\n", error.identifier, error.message);
    status = 1;
  } else {
    status = printResult(outputs[0]);
  }
  if (options.setFpState) {
    std::printf("fp x87-control 0x%04x x87-status 0x%04x mxcsr 0x%04x\n",
                static_cast<unsigned>(seen.x87Control), static_cast<unsigned>(seen.x87Status),
                static_cast<unsigned>(seen.mxcsr));
  }
  // The host owns every array: the inputs, and whatever the plug-in stored in
  // the output slots, also when the call ended in an error.
  for (mxArray* output : outputs) mxDestroyArray(output);
  for (const mxArray* input : inputs) mxDestroyArray(const_cast<mxArray*>(input));
  dlclose(plugin);
  return status;
}
