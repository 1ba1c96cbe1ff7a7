// The JSON API's requests: any body a client can send to ornivel serve.
//
// Input layout: the first byte picks the request (the byte modulo 5:
// boundary, plan, prior, worksheet, evaluate) and the format (the byte / 5,
// modulo the formats, one of them unknown); the rest is the request's body.
//
// Beyond the sanitizers:
//   - every answer is 200 or a refusal: never an internal error;
//   - a refusal is {"error":{"id":"Ornivel:...","message":...}} with a
//     message that names what is wrong;
//   - a JSON answer is one JSON object, as the tool writes it;
//   - a body answered 200 is one JSON object that names nothing twice;
//   - the caller's floating-point environment is left as it was.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "ornivel/server/api.h"

namespace {

[[noreturn]] void fault(const char* what, const std::string& body) {
  std::fprintf(stderr, "API fuzzer: %s\n%s\n", what, body.c_str());
  std::abort();
}

// What a caller sets and reads of the floating-point state: the x87 control
// word, its exception flags and the SSE control and status register. Not the
// whole fenv_t: its last-instruction and operand pointers are not kept across
// a context switch on some processors (AMD's fxsave stores them only while an
// exception is pending), so they change under preemption alone.
struct FpState {
  std::uint16_t x87Control = 0;
  std::uint16_t x87Flags = 0;
  std::uint32_t mxcsr = 0;
  bool operator==(const FpState& other) const {
    return x87Control == other.x87Control && x87Flags == other.x87Flags && mxcsr == other.mxcsr;
  }
};

FpState currentFpState() {
  FpState state;
  std::uint16_t status = 0;
  __asm__ volatile("fnstcw %0" : "=m"(state.x87Control));
  __asm__ volatile("fnstsw %0" : "=m"(status));
  state.x87Flags = static_cast<std::uint16_t>(status & 0x3F);
#if defined(__x86_64__) || defined(__SSE__)
  __asm__ volatile("stmxcsr %0" : "=m"(state.mxcsr));
#endif
  return state;
}

// Whether body is one JSON object whose names (at any depth) are each given
// once in their object.
struct NamesOnce : nlohmann::json_sax<nlohmann::json> {
  std::vector<std::set<std::string>> objects;
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override {
    objects.emplace_back();
    return true;
  }
  bool key(string_t& name) override { return objects.back().insert(name).second; }
  bool end_object() override {
    objects.pop_back();
    return true;
  }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }
};

bool namesGivenOnce(const std::string& body) {
  NamesOnce names;
  return nlohmann::json::sax_parse(body, &names);
}

const char* const kFormats[] = {"", "json", "csv", "svg", "steps", "table", "values", "bogus"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  using Answer = ornivel_server::ApiAnswer (*)(const std::string&, const std::string&,
                                               const ornivel_server::ApiLimits&,
                                               const ornivel::ProgressControl&);
  static const Answer kRequests[] = {
      ornivel_server::answerBoundary, ornivel_server::answerPlan,
      ornivel_server::answerPrior,    ornivel_server::answerWorksheet,
      ornivel_server::answerEvaluate, ornivel_server::answerWorksheetReading};
  constexpr std::size_t kRequestCount = sizeof kRequests / sizeof kRequests[0];
  const Answer request = kRequests[data[0] % kRequestCount];
  const std::string format =
      kFormats[(data[0] / kRequestCount) % (sizeof kFormats / sizeof kFormats[0])];
  const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
  // Small populations only, so each input is quick; the limit itself is
  // part of what is fuzzed.
  ornivel_server::ApiLimits limits;
  limits.maxPopulation = 300;
  limits.maxMarkedCounts = 50;

  const FpState before = currentFpState();
  const ornivel_server::ApiAnswer answer = request(body, format, limits, {});
  if (!(currentFpState() == before)) fault("the floating-point environment was changed", body);

  if (answer.status == 200) {
    if (!namesGivenOnce(body)) fault("a body that names something twice was answered", body);
    if (answer.body.empty() || answer.body.back() != '\n') fault("an answer without its end", body);
    if (answer.contentType == "application/json") {
      const nlohmann::json document = nlohmann::json::parse(answer.body, nullptr, false);
      if (!document.is_object() || document.value("populationSize", 0) < 1) {
        fault("a JSON answer that is not the tool's object", answer.body);
      }
    }
    return 0;
  }
  if (answer.status != 400 && answer.status != 503) fault("neither an answer nor a refusal", body);
  const nlohmann::json refusal = nlohmann::json::parse(answer.body, nullptr, false);
  if (!refusal.is_object() || !refusal.contains("error"))
    fault("a refusal without its error", body);
  const nlohmann::json& error = refusal["error"];
  if (!error.is_object() || !error.contains("id") || !error["id"].is_string() ||
      error["id"].get<std::string>().rfind("Ornivel:", 0) != 0 || !error.contains("message") ||
      !error["message"].is_string() ||
      error["message"].get<std::string>().find(": ") == std::string::npos) {
    fault("a refusal without an identifier and a message", answer.body);
  }
  return 0;
}
