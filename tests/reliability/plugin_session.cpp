#include "plugin_session.h"

#include <dlfcn.h>

#include "input_arrays.h"

namespace ornivel_test {

namespace {

mxArray* buildInput(const HostInput& input) {
  ornivel_standin::InputArrayPlan array;
  array.classId = input.classId;
  array.complex = input.complex;
  array.sparse = input.sparse;
  return ornivel_standin::createInputArray(array, input.values);
}

}  // namespace

PluginSession::PluginSession(const std::string& pluginPath) {
  // RTLD_NOW resolves the plug-in's functions at once, so a missing one fails the load and not a
  // later call.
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
  // There is a slot for output 1 even when none is requested, since it is read below in either
  // case.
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
  // Destruction comes after the values are copied, and on failed calls too.
  for (mxArray* array : outputs) mxDestroyArray(array);
  for (const mxArray* array : inputs) mxDestroyArray(const_cast<mxArray*>(array));
  return result;
}

}  // namespace ornivel_test
