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
    "  --memory-limit B    limit the address space to B bytes during the call\n"
    "  --                  end of options\n";

struct InputPlan {
  std::vector<double> values;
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
  // Changes to inputs, applied once their number is known.
  std::vector<long> emptyInputs, complexInputs, sparseInputs;
  std::vector<std::pair<long, mxClassID>> classInputs;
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

std::vector<double> parseValues(const std::string& text) {
  std::vector<double> values;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    const std::string item = text.substr(start, comma - start);
    double value = 0;
    if (!parseDouble(item, &value)) usageError("'" + text + "' is not a number or list of numbers");
    values.push_back(value);
    if (comma == std::string::npos) return values;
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
    } else if (arg == "--memory-limit") {
      options.memoryLimit = parseCount(arg, next(), 1);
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
    input.values = parseValues(positional[p]);
    options.inputs.push_back(input);
  }
  if (positional.size() > 4) {
    InputPlan weights;
    for (std::size_t p = 4; p < positional.size(); ++p) {
      for (double w : parseValues(positional[p])) weights.values.push_back(w);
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
  return options;
}

mxArray* buildInput(const InputPlan& plan) {
  ornivel_standin::InputArrayPlan array;
  array.classId = plan.classId;
  array.complex = plan.complex;
  array.sparse = plan.sparse;
  return ornivel_standin::createInputArray(array, plan.empty ? std::vector<double>{} : plan.values);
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
  const int failed =
      standinCallEntryPoint(entry, static_cast<int>(options.outputCount), outputs.data(),
                            static_cast<int>(inputs.size()), inputs.data(), &error);
  if (options.memoryLimit > 0) liftAddressSpaceLimit();

  int status = 0;
  if (failed != 0) {
    std::fprintf(stderr, "%s: %s\n", error.identifier, error.message);
    status = 1;
  } else {
    status = printResult(outputs[0]);
  }
  // The host owns every array: the inputs, and whatever the plug-in stored in
  // the output slots, also when the call ended in an error.
  for (mxArray* output : outputs) mxDestroyArray(output);
  for (const mxArray* input : inputs) mxDestroyArray(const_cast<mxArray*>(input));
  dlclose(plugin);
  return status;
}
