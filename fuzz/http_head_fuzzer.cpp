// The heads of requests that reach ornivel serve's front: any bytes up to the
// blank line that ends a head.
//
// Input layout: the whole input is the head (without its blank line); the
// largest body taken is 1000 bytes.
//
// Beyond the sanitizers:
//   - a head is passed (status 0) or refused 400 or 413, nothing else;
//   - a refusal is {"error":{"id":"Ornivel:...","message":...}};
//   - a head passed has a method of capital letters and a target without
//     spaces, a path that
//     starts its target, no Transfer-Encoding, and a body length within the
//     limit that every Content-Length header states alike, in digits.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "front.h"

namespace {

[[noreturn]] void fault(const char* what, const std::string& head) {
  std::fprintf(stderr, "HTTP head fuzzer: %s\n%s\n", what, head.c_str());
  std::abort();
}

constexpr std::size_t kBodyLimit = 1000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string head(reinterpret_cast<const char*>(data), size);
  ornivel_server::RequestHead read;
  const ornivel_server::FrontAnswer answer =
      ornivel_server::readRequestHead(head, kBodyLimit, &read);
  if (answer.status != 0) {
    if (answer.status != 400 && answer.status != 413) fault("neither a pass nor a refusal", head);
    const nlohmann::json refusal = nlohmann::json::parse(answer.body, nullptr, false);
    const bool shaped = refusal.is_object() && refusal.contains("error") &&
                        refusal["error"].is_object() && refusal["error"].contains("id") &&
                        refusal["error"]["id"].is_string() &&
                        refusal["error"]["id"].get<std::string>().rfind("Ornivel:", 0) == 0 &&
                        refusal["error"].contains("message");
    if (!shaped) {
      fault("a refusal without its error", head);
    }
    return 0;
  }
  if (read.method.empty() || read.target.empty() ||
      read.method.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string::npos ||
      read.target.find(' ') != std::string::npos) {
    fault("a request line passed with spaces where they end its parts", head);
  }
  if (read.target.rfind(read.path, 0) != 0) fault("a path that does not start its target", head);
  if (read.count("transfer-encoding") != 0) fault("a Transfer-Encoding passed", head);
  if (read.contentLength > kBodyLimit) fault("a body beyond the limit passed", head);
  for (const auto& header : read.headers) {
    if (header.first != "content-length") continue;
    if (header.second.empty() ||
        header.second.find_first_not_of("0123456789") != std::string::npos ||
        std::strtoull(header.second.c_str(), nullptr, 10) != read.contentLength) {
      fault("a Content-Length unlike the length read", head);
    }
  }
  return 0;
}
