// The plug-in loaded into the test process with the stand-in host's
// libraries, called the way a host calls it: many calls in one process,
// with the host's arrays and its error return.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "standin_host.h"

namespace ornivel_test {

// How one input array is made.
struct HostInput {
  std::vector<double> values;
  mxClassID classId = mxDOUBLE_CLASS;
  bool complex = false;
  bool sparse = false;
};

inline HostInput scalarInput(double value) { return {{value}}; }

struct HostCall {
  std::vector<HostInput> inputs;
  int outputs = 1;
};

struct HostCallResult {
  bool failed = false;
  std::string identifier;  // when failed
  std::string message;     // when failed
  bool hasResult = false;  // output 1 was set and is a real double array
  std::vector<double> values;
};

class PluginSession {
 public:
  // Loads the plug-in file; an empty loadError() means it worked.
  explicit PluginSession(const std::string& pluginPath);
  ~PluginSession();
  PluginSession(const PluginSession&) = delete;
  PluginSession& operator=(const PluginSession&) = delete;

  const std::string& loadError() const { return loadError_; }

  // Builds the inputs, calls the entry point through the host's error
  // return, frees every array the call left (the host owns them) and
  // reports what happened.
  HostCallResult call(const HostCall& call) const;

 private:
  void* handle_ = nullptr;
  MexEntryPoint entry_ = nullptr;
  std::string loadError_;
};

}  // namespace ornivel_test
