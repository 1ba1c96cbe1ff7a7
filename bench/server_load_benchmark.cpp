// ornivel serve under load (not a test): many clients at once on loopback
// making small requests, first on an idle server and then while one
// N = 10^6 boundary runs, which is stopped through its job at the end.
//
//   server_load_benchmark [--clients C] [--requests R] [--tool PATH] [-- SERVE OPTION...]
//
// C clients (default 50) make R small requests in all (default 2,000), each
// on its own connection, taking the next of a fixed shuffled mix of
// boundaries, plans, priors, evaluations and the version. A 503 is asked
// again after its Retry-After. For each phase: the median and the 99th
// percentile of the time from sending a request to its whole answer (each
// exchange that was answered 200; a refused one is counted apart), the
// slowest request counted from its first sending (retries included), the
// phase's time from the first sending to the last answer and the requests
// answered per second over it (a refusal's Retry-After of 2 s holds the
// phase open for at least that long), the 503s, and any other
// status, failed connection or answer unlike the first answer to the same
// request. The server runs with its defaults (one worker per processor, a
// queue of twice that) unless options after -- say otherwise.
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Request {
  const char* path;
  const char* body;  // nullptr for a GET
};

// The mix of small requests: each a few milliseconds of work or less.
const Request kRequests[] = {
    {"/api/boundary", R"({"populationSize":250,"limitPercent":2.8,"oddsPercent":5})"},
    {"/api/boundary?format=csv", R"({"populationSize":1000,"limitPercent":1,"oddsPercent":10})"},
    {"/api/boundary?format=values", R"({"populationSize":10,"limitPercent":20,"oddsPercent":50})"},
    {"/api/boundary?format=steps",
     R"({"populationSize":250,"limitPercent":2.8,"oddsPercent":5,"prior":"sample:2,120"})"},
    {"/api/plan", R"({"populationSize":250,"limitPercent":2.8,"oddsPercent":5,"sampleSize":100})"},
    {"/api/plan?format=csv",
     R"({"populationSize":10,"limitPercent":20,"oddsPercent":5,"markedCounts":[0,2,3,5,10]})"},
    {"/api/prior", R"({"populationSize":250,"limitPercent":2.8,"prior":"beta-binomial:2,30"})"},
    {"/api/prior?format=csv",
     R"({"populationSize":250,"limitPercent":2.8,"prior":"expected:0.01,0.9"})"},
    {"/api/evaluate",
     R"({"populationSize":250,"limitPercent":2.8,"oddsPercent":5,"findings":[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,1,0,1,1,0,1,1,1,0,0,0,0,0]})"},
    {"/api/evaluate?format=csv",
     R"({"populationSize":250,"limitPercent":2.8,"oddsPercent":5,"prior":"sample:2,120","drawn":80,"marked":1})"},
    {"/api/version", nullptr},
};
constexpr std::size_t kRequestKinds = sizeof kRequests / sizeof kRequests[0];

const char* const kBigBoundary = R"({"populationSize":1000000,"limitPercent":5,"oddsPercent":5})";

// ornivel serve on a free loopback port, ended when this goes.
class Server {
 public:
  Server(const std::string& tool, const std::vector<std::string>& options) {
    int out[2];
    if (pipe(out) != 0) fail("pipe");
    std::vector<std::string> words = {tool, "serve", "--port", "0"};
    words.insert(words.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    if (posix_spawn(&pid_, tool.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
      fail(("cannot start " + tool).c_str());
    }
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string line;
    char c = 0;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    const std::string prefix = "ornivel serve: http://127.0.0.1:";
    if (line.rfind(prefix, 0) != 0) fail(("ornivel serve said: " + line).c_str());
    port_ = std::atoi(line.c_str() + prefix.size());
  }
  ~Server() {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  int port() const { return port_; }

  [[noreturn]] static void fail(const char* what) {
    std::fprintf(stderr, "server_load_benchmark: %s\n", what);
    std::exit(1);
  }

 private:
  pid_t pid_ = 0;
  int port_ = 0;
};

httplib::Result send(httplib::Client& client, const Request& request,
                     const httplib::Headers& headers = {}) {
  if (request.body == nullptr) return client.Get(request.path, headers);
  return client.Post(request.path, headers, request.body, "application/json");
}

struct Phase {
  std::vector<double> answerSeconds;  // each exchange answered 200
  double slowestSeconds = 0;          // a request from its first sending, retries included
  double wallSeconds = 0;
  int refusedBusy = 0;
  int faults = 0;
  std::string firstFault;
};

// The first answer to each kind of request, which every later one must equal.
class FirstAnswers {
 public:
  bool same(std::size_t kind, const std::string& body) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!known_[kind]) {
      known_[kind] = true;
      bodies_[kind] = body;
    }
    return bodies_[kind] == body;
  }

 private:
  std::mutex mutex_;
  bool known_[kRequestKinds] = {};
  std::string bodies_[kRequestKinds];
};

Phase run(int port, int clients, int requests, FirstAnswers& first) {
  std::vector<std::size_t> order(static_cast<std::size_t>(requests));
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i % kRequestKinds;
  std::shuffle(order.begin(), order.end(), std::mt19937(22));
  std::atomic<std::size_t> next{0};
  std::mutex mutex;
  Phase phase;
  const Clock::time_point start = Clock::now();
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&] {
      httplib::Client client("127.0.0.1", port);
      client.set_read_timeout(std::chrono::seconds(300));
      std::vector<double> seconds;
      double slowest = 0;
      int busy = 0;
      for (std::size_t i = next.fetch_add(1); i < order.size(); i = next.fetch_add(1)) {
        const std::size_t kind = order[i];
        const Clock::time_point firstSent = Clock::now();
        std::string fault;
        for (;;) {
          const Clock::time_point sent = Clock::now();
          httplib::Result result = send(client, kRequests[kind]);
          const double took = std::chrono::duration<double>(Clock::now() - sent).count();
          if (!result) {
            fault = std::string(kRequests[kind].path) + ": " + httplib::to_string(result.error()) +
                    " after " + std::to_string(took) + " s";
          } else if (result->status == 503 && result->has_header("Retry-After")) {
            ++busy;
            std::this_thread::sleep_for(
                std::chrono::seconds(std::atoi(result->get_header_value("Retry-After").c_str())));
            continue;
          } else if (result->status != 200) {
            fault = std::string(kRequests[kind].path) + ": " + std::to_string(result->status);
          } else if (!first.same(kind, result->body)) {
            fault = std::string(kRequests[kind].path) + ": an answer unlike the first";
          } else {
            seconds.push_back(took);
          }
          break;
        }
        slowest =
            std::max(slowest, std::chrono::duration<double>(Clock::now() - firstSent).count());
        if (!fault.empty()) {
          std::lock_guard<std::mutex> lock(mutex);
          if (phase.faults++ == 0) phase.firstFault = fault;
        }
      }
      std::lock_guard<std::mutex> lock(mutex);
      phase.answerSeconds.insert(phase.answerSeconds.end(), seconds.begin(), seconds.end());
      phase.slowestSeconds = std::max(phase.slowestSeconds, slowest);
      phase.refusedBusy += busy;
    });
  }
  for (std::thread& thread : threads) thread.join();
  phase.wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
  return phase;
}

// The smallest of the sorted times with at least a fraction q of them at or
// below it (the nearest rank).
double quantile(const std::vector<double>& sorted, double q) {
  if (sorted.empty()) return 0;
  const auto rank = static_cast<std::size_t>(std::ceil(q * static_cast<double>(sorted.size())));
  return sorted[std::min(sorted.size() - 1, rank == 0 ? 0 : rank - 1)];
}

void print(const char* name, Phase phase) {
  std::sort(phase.answerSeconds.begin(), phase.answerSeconds.end());
  std::printf("%-28s %8zu %9.2f %9.2f %10.2f %7.2f %7.0f %6d %7d\n", name,
              phase.answerSeconds.size(), 1e3 * quantile(phase.answerSeconds, 0.5),
              1e3 * quantile(phase.answerSeconds, 0.99), 1e3 * phase.slowestSeconds,
              phase.wallSeconds,
              static_cast<double>(phase.answerSeconds.size()) / phase.wallSeconds,
              phase.refusedBusy, phase.faults);
  if (phase.faults != 0) std::printf("  first fault: %s\n", phase.firstFault.c_str());
}

// An id for the N = 10^6 boundary's job, issued by the server.
std::string issuedJob(int port) {
  httplib::Client client("127.0.0.1", port);
  httplib::Result result = client.Post("/api/jobs");
  if (!result || result->status != 201) Server::fail("POST /api/jobs was not answered 201");
  const std::size_t at = result->body.find("\"job\":\"");
  if (at == std::string::npos) Server::fail("POST /api/jobs answered no job");
  return result->body.substr(at + 7, 32);
}

std::string jobState(int port, const std::string& job) {
  httplib::Client client("127.0.0.1", port);
  httplib::Result result = client.Get(("/api/jobs/" + job).c_str());
  if (!result || result->status != 200) return "";
  const std::string& body = result->body;
  const std::size_t at = body.find("\"state\":\"");
  return at == std::string::npos ? "" : body.substr(at + 9, body.find('"', at + 9) - at - 9);
}

}  // namespace

int main(int argc, char** argv) {
  int clients = 50, requests = 2000;
  std::string tool = ORNIVEL_TOOL;
  std::vector<std::string> serveOptions;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--") {
      serveOptions.assign(argv + i + 1, argv + argc);
      break;
    }
    if (i + 1 == argc) Server::fail(("expected a value after " + word).c_str());
    if (word == "--clients") {
      clients = std::max(1, std::atoi(argv[++i]));
    } else if (word == "--requests") {
      requests = std::max(1, std::atoi(argv[++i]));
    } else if (word == "--tool") {
      tool = argv[++i];
    } else {
      Server::fail(("unknown option " + word).c_str());
    }
  }
  Server server(tool, serveOptions);
  FirstAnswers first;
  std::printf("%d clients, %d small requests a phase, each on its own connection; times in ms\n",
              clients, requests);
  std::printf("%-28s %8s %9s %9s %10s %7s %7s %6s %7s\n", "phase", "answered", "median", "p99",
              "slowest", "wall s", "per s", "503s", "faults");
  // A first pass fills the answers later ones are held to and warms the server.
  run(server.port(), clients, static_cast<int>(kRequestKinds), first);
  print("idle", run(server.port(), clients, requests, first));

  int bigStatus = -1;  // no answer
  const std::string bigJob = issuedJob(server.port());
  std::thread sender([&] {
    httplib::Client client("127.0.0.1", server.port());
    client.set_read_timeout(std::chrono::seconds(600));
    httplib::Result big =
        send(client, {"/api/boundary?format=values", kBigBoundary}, {{"X-Ornivel-Job", bigJob}});
    if (big) bigStatus = big->status;
  });
  while (jobState(server.port(), bigJob) != "running") {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const Phase beside = run(server.port(), clients, requests, first);
  const bool stillRunning = jobState(server.port(), bigJob) == "running";
  {
    httplib::Client client("127.0.0.1", server.port());
    client.Delete(("/api/jobs/" + bigJob).c_str());
  }
  sender.join();
  print("beside an N = 10^6 boundary", beside);
  if (!stillRunning) std::printf("  (the N = 10^6 boundary ended before the small requests)\n");
  if (bigStatus != 409) {
    std::printf("  the N = 10^6 boundary's answer after its cancel: %d, not 409\n", bigStatus);
  }
  return 0;
}
