// Reading an API request's body: the JSON object, its names and the checks
// every front end shares, worded as the tool words them with the request's
// names in place of the command line's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ornivel/server/api.h"

namespace ornivel_server {

// Why a request is refused: the status, the error's identifier and the
// message a person reads.
struct RequestFault {
  int status = 400;
  std::string id;
  std::string message;
};

struct BoundaryRequest {
  std::int32_t populationSize = 0;
  double limitPercent = 0.0;
  double oddsPercent = 0.0;
  std::int32_t splitCount = 0;
  bool weighted = false;
  std::vector<double> weights;  // N + 1 values when weighted
};

struct PlanRequest {
  BoundaryRequest boundary;
  std::int32_t sampleSize = 0;
  std::vector<std::int32_t> markedCounts;
};

// The names each request reads; any other name is refused.
enum class RequestKind { boundary, plan };

// False with the fault when the body is refused. Must run inside the
// standard floating-point environment: numbers are converted here.
bool readBoundaryRequest(const std::string& body, const ApiLimits& limits, BoundaryRequest* request,
                         RequestFault* fault);
bool readPlanRequest(const std::string& body, const ApiLimits& limits, PlanRequest* request,
                     RequestFault* fault);

// body with each JSON number written -0 (an integer, which JSON readers take
// for 0) rewritten -0.0, so that a negative zero keeps its sign; strings are
// left alone.
std::string withNegativeZerosKept(const std::string& body);

}  // namespace ornivel_server
