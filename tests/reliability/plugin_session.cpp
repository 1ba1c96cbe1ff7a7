#include "plugin_session.h"

#include <dlfcn.h>

#include <cstring>

namespace ornivel_test {

namespace {

mxArray* buildInput(const HostInput& input) {
  const mxComplexity complexity = input.complex ? mxCOMPLEX : mxREAL;
  const mwSize count = input.values.size();
  const mwSize rows = count == 0 ? 0 : 1;
  if (input.sparse) {
    mxArray* array = mxCreateSparse(rows, count, count, complexity);
    if (count > 0) std::memcpy(mxGetData(array), input.values.data(), count * sizeof(double));
    return array;
  }
  const mwSize dims[2] = {rows, count};
  mxArray* array = mxCreateNumericArray(2, dims, input.classId, complexity);
  if (input.classId == mxDOUBLE_CLASS && count > 0) {
    std::memcpy(mxGetData(array), input.values.data(), count * sizeof(double));
  } else if (input.classId == mxINT32_CLASS) {
    auto* data = static_cast<int*>(mxGetData(array));
    for (mwSize k = 0; k < count; ++k) data[k] = static_cast<int>(input.values[k]);
  }
  return array;
}

}  // namespace

PluginSession::PluginSession(const std::string& pluginPath) {
  handle_ = dlopen(pluginPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    loadError_ = dlerror();
    return;
  }
  entry_ = reinterpret_cast<MexEntryPoint>(dlvsym(handle_, "mexFunction", "MEX"));
  if (entry_ == nullptr) loadError_ = "no mexFunction at version MEX";
}

PluginSession::~PluginSession() {
  if (handle_ != nullptr) dlclose(handle_);
}

HostCallResult PluginSession::call(const HostCall& call) const {
  std::vector<const mxArray*> inputs;
  for (const HostInput& input : call.inputs) inputs.push_back(buildInput(input));
  std::vector<mxArray*> outputs(static_cast<std::size_t>(call.outputs > 0 ? call.outputs : 1),
                                nullptr);
  StandinHostError error{};
  HostCallResult result;
  result.failed =
      standinCallEntryPoint(entry_, call.outputs, outputs.data(), static_cast<int>(inputs.size()),
                            inputs.data(), &error) != 0;
  if (result.failed) {
    result.identifier = error.identifier;
    result.message = error.message;
  }
  const mxArray* output = outputs[0];
  if (output != nullptr && mxGetClassID(output) == mxDOUBLE_CLASS && !mxIsComplex(output) &&
      !mxIsSparse(output)) {
    result.hasResult = true;
    const auto* values = static_cast<const double*>(mxGetData(output));
    // A result the call did not finish is not read: its elements may be unset.
    if (!result.failed) result.values.assign(values, values + mxGetNumberOfElements(output));
  }
  for (mxArray* array : outputs) mxDestroyArray(array);
  for (const mxArray* array : inputs) mxDestroyArray(const_cast<mxArray*>(array));
  return result;
}

}  // namespace ornivel_test
