#include "ornivel/server/server.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <malloc.h>
#include <netdb.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "front.h"
#include "guide_files.h"
#include "jobs.h"
#include "ornivel/errors.h"
#include "ornivel/page/page_files.h"
#include "work_pool.h"

extern char** environ;

namespace ornivel_server {

namespace {

// The page may run its own scripts and styles and talk to this server; it
// loads nothing from elsewhere, and no other site may frame it.
constexpr const char* kContentSecurityPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data: blob:; "
    "connect-src 'self'; form-action 'none'; frame-ancestors 'none'; base-uri 'none'";

// The largest body of a request that holds no weights, ids or sheet (a
// prior's statement, a job, the page's files).
constexpr std::size_t kSmallBodyLimit = 64 * 1024;

// Retry-After of a refusal when every worker is busy, in seconds.
constexpr const char* kRetryAfterSeconds = "2";

// An answer of the API, which no cache keeps.
void send(httplib::Response& response, const ApiAnswer& answer) {
  response.status = answer.status;
  response.set_header("Cache-Control", "no-store");
  response.set_content(answer.body, answer.contentType.c_str());
}

FrontAnswer frontAnswer(const ApiAnswer& answer) {
  FrontAnswer front;
  front.status = answer.status;
  front.contentType = answer.contentType;
  front.body = answer.body;
  return front;
}

// The names a request may give in its Host header: this machine's loopback
// names and those the server was told to answer to. A page of another site
// that has its own name resolve to this machine sends that name instead,
// and is refused, whatever address the server listens on.
bool hostHeaderAllowed(const std::string& host, const std::vector<std::string>& names, int port) {
  const std::string suffix = ":" + std::to_string(port);
  for (const std::string& name : names) {
    const std::string shown =
        name.find(':') != std::string::npos && name[0] != '[' ? "[" + name + "]" : name;
    if (host == shown || host == shown + suffix) return true;
  }
  return false;
}

// The methods each path of the API takes; others are answered 405 with
// them. Paths not listed are the page's (GET and HEAD) or unknown.
struct PathMethods {
  const char* path;  // a prefix when it ends in '/'
  const char* allowed;
};
constexpr PathMethods kPathMethods[] = {
    {"/api/boundary", "POST"},
    {"/api/plan", "POST"},
    {"/api/prior", "POST"},
    {"/api/worksheet", "POST"},
    {"/api/evaluate", "POST"},
    {"/api/jobs", "POST"},
    {"/api/jobs/", "GET, HEAD, DELETE"},
    {"/api/version", "GET, HEAD"},
    {"/api/status", "GET, HEAD"},
    {"/api/worksheet/read", "POST"},
    {"/api/attributes/size", "POST"},
    {"/api/attributes/bound", "POST"},
    {"/api/report", "POST"},
    {"/api/mus/size", "POST"},
    {"/api/mus/evaluate", "POST"},
    {"/api/mus/select", "POST"},
};

const char* allowedMethods(const std::string& path) {
  for (const PathMethods& entry : kPathMethods) {
    const std::string known = entry.path;
    const bool prefix = known.back() == '/';
    if (prefix ? path.rfind(known, 0) == 0 : path == known) return entry.allowed;
  }
  if (path.rfind("/api/", 0) == 0) return nullptr;
  return "GET, HEAD";
}

bool methodAllowed(const std::string& method, const char* allowed) {
  std::string list = std::string(", ") + allowed + ",";
  for (char& c : list) {
    if (c == ' ') c = ',';
  }
  return list.find("," + method + ",") != std::string::npos;
}

// httplib's routing, answering one request the front has read whole.
class Routes : public httplib::Server {
 public:
  void answer(httplib::Stream& stream) {
    bool closed = false;
    process_request(stream, true, closed, nullptr);
  }
};

// A request the front read, as httplib reads it: the bytes already in
// memory, and the answer written to the client.
class FrontStream : public httplib::Stream {
 public:
  FrontStream(ReadRequest& request, int writeSeconds)
      : request_(request), writeSeconds_(writeSeconds) {}
  bool is_readable() const override { return true; }
  bool is_writable() const override { return true; }
  ssize_t read(char* data, size_t size) override {
    const std::size_t left = request_.bytes.size() - read_;
    const std::size_t taken = std::min(left, size);
    std::memcpy(data, request_.bytes.data() + read_, taken);
    read_ += taken;
    // Read whole into httplib's request: the front's copy is given back.
    if (read_ == request_.bytes.size()) {
      request_.bytes = std::string();
      read_ = 0;
    }
    return static_cast<ssize_t>(taken);
  }
  ssize_t write(const char* data, size_t size) override {
    return writeToClient(request_, data, size, writeSeconds_) ? static_cast<ssize_t>(size) : -1;
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ip = request_.peerAddress;
    port = request_.peerPort;
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    ip.clear();
    port = 0;
  }
  socket_t socket() const override { return request_.socket; }

 private:
  ReadRequest& request_;
  int writeSeconds_;
  std::size_t read_ = 0;
};

// Binds a socket listening on host:port (0: any free port); -1 when it
// cannot, with *port the port bound.
int listenOn(const std::string& host, int* port) {
  addrinfo hints = {};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), std::to_string(*port).c_str(), &hints, &found) != 0) return -1;
  int listening = -1;
  for (addrinfo* at = found; at != nullptr && listening < 0; at = at->ai_next) {
    const int fd = socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC, at->ai_protocol);
    if (fd < 0) continue;
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(fd, at->ai_addr, at->ai_addrlen) == 0 && listen(fd, SOMAXCONN) == 0) {
      listening = fd;
    } else {
      close(fd);
    }
  }
  freeaddrinfo(found);
  if (listening < 0) return -1;
  sockaddr_storage bound = {};
  socklen_t length = sizeof bound;
  getsockname(listening, reinterpret_cast<sockaddr*>(&bound), &length);
  *port = bound.ss_family == AF_INET6
              ? ntohs(reinterpret_cast<const sockaddr_in6*>(&bound)->sin6_port)
              : ntohs(reinterpret_cast<const sockaddr_in*>(&bound)->sin_port);
  return listening;
}

// Starts the desktop's browser on url without a shell; false when it cannot.
bool openInBrowser(const std::string& url) {
  std::string program = "xdg-open";
  char* argv[] = {program.data(), const_cast<char*>(url.c_str()), nullptr};
  pid_t child = 0;
  if (posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
  // Reaped in the background so no zombie is left.
  std::thread([child] {
    int status = 0;
    waitpid(child, &status, 0);
  }).detach();
  return true;
}

}  // namespace

bool isLoopbackHost(const std::string& host) {
  std::string address = host;
  if (address.size() > 2 && address.front() == '[' && address.back() == ']') {
    address = address.substr(1, address.size() - 2);
  }
  for (char& c : address) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (address == "localhost" || address == "::1" || address == "0:0:0:0:0:0:0:1") return true;
  for (const char* mapped : {"::ffff:", "0:0:0:0:0:ffff:"}) {
    if (address.rfind(mapped, 0) == 0) address = address.substr(std::strlen(mapped));
  }
  in_addr parsed = {};
  return inet_pton(AF_INET, address.c_str(), &parsed) == 1 && (ntohl(parsed.s_addr) >> 24) == 127;
}

int serve(const ServerSettings& settings, std::FILE* out, std::FILE* err) {
  const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
  const unsigned workers = settings.workers != 0 ? settings.workers : processors;
  const unsigned queueLength = settings.queueLength != 0 ? settings.queueLength : 2 * workers;
  // The cores all computations together use: each takes its share (a
  // plan's curves are shared out among that many threads), at least one.
  const unsigned threads = settings.threads != 0 ? settings.threads : processors;
  ApiLimits limits = settings.limits;
  limits.threadsPerComputation = std::max(1u, threads / workers);
  // One client may take half the places, so that others find room.
  const unsigned perClient =
      settings.clientJobs != 0 ? settings.clientJobs : std::max(1u, (workers + queueLength) / 2);
  WorkPool pool(workers, queueLength, perClient);
  const bool loopback = isLoopbackHost(settings.host);
  memoryRefusal();  // made now, while there is memory

  // A request's large blocks (its body, its weights) are mapped on their
  // own and given back to the system when freed. Left to itself, the
  // allocator raises this bound to the largest block freed so far, and then
  // keeps the bodies of later requests in each thread's heap long after
  // they are answered.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  mallopt(M_TRIM_THRESHOLD, 8 << 20);
  // Each heap of the allocator's reserves 64 MiB of address space: a few
  // shared by the threads, so that a server held to an address-space limit
  // (ulimit -v) has it for requests, not for heaps kept in reserve.
  mallopt(M_ARENA_MAX, 4);
  // A client that goes away before its answer is written must not end the
  // server: the write fails instead of raising SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  // Connections being read hold a descriptor each and no thread: room for
  // as many as the system lets this process open.
  rlimit files = {};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }

  int port = settings.port;
  const int listening = listenOn(settings.host, &port);
  if (listening < 0) {
    std::fprintf(err, "ornivel serve: cannot listen on %s port %d\n", settings.host.c_str(),
                 settings.port);
    return 1;
  }
  std::vector<std::string> hostNames = {"127.0.0.1", "localhost", "::1"};
  if (loopback) hostNames.push_back(settings.host);
  for (const std::string& name : settings.allowedHosts) hostNames.push_back(name);

  Routes server;
  server.set_payload_max_length(requestBodyLimit(limits));
  const std::vector<std::pair<std::string, std::string>> securityHeaders = {
      {"Content-Security-Policy", kContentSecurityPolicy},
      {"X-Content-Type-Options", "nosniff"},
      {"Referrer-Policy", "no-referrer"}};
  server.set_default_headers({securityHeaders.begin(), securityHeaders.end()});
  const httplib::Server::HandlerWithResponse refusalBody = [&](const httplib::Request&,
                                                               httplib::Response& response) {
    if (!response.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
    if (response.status == 404) {
      send(response, errorAnswer(404, ornivel::errors::kNotFound, "no such page or API"));
    } else {
      send(response, errorAnswer(response.status, ornivel::errors::kBadRequest,
                                 "the request could not be read"));
    }
    return httplib::Server::HandlerResponse::Handled;
  };
  server.set_error_handler(refusalBody);
  // Memory that runs out in httplib's own reading refuses that request.
  server.set_exception_handler(
      [](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
        try {
          send(response, memoryRefusal());
          response.set_header("Retry-After", kRetryAfterSeconds);
        } catch (...) {
          response.status = 503;
        }
      });

  // A computation goes to the pool; the connection's thread waits for it, or
  // is told at once to come back later. Under a job id the server issued
  // (X-Ornivel-Job) its progress can be asked for and it can be stopped; and
  // it is stopped when the client closes the connection before its answer.
  JobRegistry jobs;
  const auto computed = [&](ApiAnswer (*answer)(const std::string&, const std::string&,
                                                const ApiLimits&,
                                                const ornivel::ProgressControl&)) {
    return [&pool, &limits, &jobs, answer](const httplib::Request& request,
                                           httplib::Response& response) {
      const std::string jobId = request.get_header_value("X-Ornivel-Job");
      std::shared_ptr<Job> job = std::make_shared<Job>();
      if (!jobId.empty()) {
        const JobRegistry::Taken taken =
            isJobId(jobId) ? jobs.take(jobId, &job) : JobRegistry::Taken::unknown;
        if (taken == JobRegistry::Taken::unknown) {
          send(response, errorAnswer(400, ornivel::errors::kBadRequest,
                                     "X-Ornivel-Job: expected an id this server issued (POST "
                                     "/api/jobs)"));
          return;
        }
        if (taken == JobRegistry::Taken::busy) {
          send(response, errorAnswer(409, ornivel::errors::kBadRequest,
                                     "X-Ornivel-Job: a computation with this id is under way"));
          return;
        }
      }
      struct Registered {
        JobRegistry& jobs;
        const std::string& id;
        ~Registered() {
          if (!id.empty()) jobs.release(id);
        }
      } registered{jobs, jobId};
      auto result = std::make_shared<std::promise<ApiAnswer>>();
      std::future<ApiAnswer> done = result->get_future();
      const std::string format = request.get_param_value("format");
      std::function<void()> work = [result, answer, &request, format, &limits, job] {
        try {
          if (job->stop.load()) {
            result->set_value(stoppedAnswer());
            return;
          }
          job->running.store(true);
          result->set_value(answer(request.body, format, limits, controlOf(job.get())));
        } catch (...) {
          try {
            result->set_value(memoryRefusal());
          } catch (...) {
          }
        }
      };
      if (!pool.trySubmit(work, request.remote_addr)) {
        response.set_header("Retry-After", kRetryAfterSeconds);
        send(response, errorAnswer(503, ornivel::errors::kBusy,
                                   "every worker is busy and the queue is full, or this client "
                                   "has its share of them taken; try again in a moment"));
        return;
      }
      // The job holds the request: wait for it to end whatever happens.
      ReadRequest* connection = requestOfThisThread();
      while (done.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
        if (connection != nullptr && clientHasGone(*connection)) job->stop.store(true);
      }
      send(response, done.get());
    };
  };
  server.Post("/api/boundary", computed(answerBoundary));
  server.Post("/api/plan", computed(answerPlan));
  server.Post("/api/prior", computed(answerPrior));
  server.Post("/api/worksheet", computed(answerWorksheet));
  server.Post("/api/evaluate", computed(answerEvaluate));
  server.Post("/api/attributes/size", computed(answerAttributesSize));
  server.Post("/api/attributes/bound", computed(answerAttributesBound));
  server.Post("/api/mus/size", computed(answerMusSize));
  server.Post("/api/mus/evaluate", computed(answerMusEvaluate));
  server.Post("/api/mus/select", computed(answerMusSelect));
  server.Post("/api/worksheet/read", computed(answerWorksheetReading));
  server.Post("/api/report", computed(answerReport));
  server.Post("/api/jobs", [&jobs](const httplib::Request&, httplib::Response& response) {
    const std::string id = jobs.issue();
    if (id.empty()) {
      send(response, errorAnswer(503, ornivel::errors::kBusy,
                                 "job: the operating system gave no random bytes for an id"));
      return;
    }
    ApiAnswer answer;
    answer.status = 201;
    answer.contentType = "application/json";
    answer.body = nlohmann::json({{"job", id}}).dump() + "\n";
    send(response, answer);
  });
  const auto jobState = [&jobs](const httplib::Request& request, httplib::Response& response,
                                bool stop) {
    const std::string id = request.matches[1];
    const std::shared_ptr<Job> job = jobs.find(id);
    if (job == nullptr && jobs.waiting(id)) {
      // Issued, its first computation not begun: a poll that comes before
      // the request it watches is answered with that state, not refused.
      ApiAnswer answer;
      answer.contentType = "application/json";
      answer.body =
          nlohmann::json({{"job", id}, {"state", "waiting"}, {"fractionDone", 0.0}}).dump() + "\n";
      send(response, answer);
      return;
    }
    if (job == nullptr) {
      send(response, errorAnswer(404, ornivel::errors::kNotFound,
                                 "job: no computation with this id is under way (it ended, or "
                                 "never began)"));
      return;
    }
    if (stop) job->stop.store(true);
    ApiAnswer answer;
    answer.contentType = "application/json";
    const char* state = job->stop.load() ? "stopping" : job->running.load() ? "running" : "queued";
    answer.body =
        nlohmann::json({{"job", id}, {"state", state}, {"fractionDone", job->fractionDone.load()}})
            .dump() +
        "\n";
    send(response, answer);
  };
  server.Get(R"(/api/jobs/([A-Za-z0-9_-]{1,64}))",
             [jobState](const httplib::Request& request, httplib::Response& response) {
               jobState(request, response, false);
             });
  server.Delete(R"(/api/jobs/([A-Za-z0-9_-]{1,64}))",
                [jobState](const httplib::Request& request, httplib::Response& response) {
                  jobState(request, response, true);
                });
  server.Get("/api/version", [](const httplib::Request&, httplib::Response& response) {
    send(response, answerVersion());
  });
  // The guide, when it was installed with the tool: its own policy allows
  // the theme's inline scripts by their hashes.
  const GuideSite guide = guideSiteAt(settings.docsDirectory);
  server.Get(
      R"(/docs(/.*)?)", [guide](const httplib::Request& request, httplib::Response& response) {
        if (guide.root.empty()) {
          send(response, errorAnswer(404, ornivel::errors::kNotFound,
                                     "the guide is not installed with this tool (see ornivel serve "
                                     "--help, --docs)"));
          return;
        }
        const GuideFile file = guideFile(guide, request.path);
        if (file.status == 301) {
          response.status = 301;
          response.set_header("Location", file.location);
          return;
        }
        if (file.status != 200) {
          send(response, errorAnswer(404, ornivel::errors::kNotFound, "no such page of the guide"));
          return;
        }
        response.headers.erase("Content-Security-Policy");
        response.set_header("Content-Security-Policy", guide.contentSecurityPolicy);
        response.set_header("Cache-Control", "no-cache");
        response.set_content(file.body, file.contentType.c_str());
      });
  server.Get("/api/status", [](const httplib::Request&, httplib::Response& response) {
    send(response, answerStatus());
  });
  server.Get(R"(/[A-Za-z0-9._-]*)", [](const httplib::Request& request,
                                       httplib::Response& response) {
    const std::string name = request.path == "/" ? "index.html" : request.path.substr(1);
    const ornivel_page::PageFile* file = ornivel_page::findPageFile(name);
    if (file == nullptr) {
      send(response, errorAnswer(404, ornivel::errors::kNotFound, "no such page or API"));
      return;
    }
    response.set_header("Cache-Control", "no-cache");
    response.set_content(reinterpret_cast<const char*>(file->data), file->size, file->contentType);
  });

  FrontSettings front;
  front.bodyLimit = requestBodyLimit(limits);
  // Room for a few of the largest requests at once, read and answered.
  front.memoryBudget = std::max<std::size_t>(64u << 20, 4 * front.bodyLimit);
  front.threads = workers + queueLength + 8;
  front.waiting = 4 * static_cast<std::size_t>(front.threads);
  front.defaultHeaders = securityHeaders;
  front.vet = [&hostNames, &port](const RequestHead& head) {
    const std::string* host = head.header("host");
    if (head.count("host") != 1 || !hostHeaderAllowed(*host, hostNames, port)) {
      return frontAnswer(errorAnswer(403, ornivel::errors::kForbiddenHost,
                                     "Host: this server answers only requests to this machine's "
                                     "loopback names and those given with --allow-host"));
    }
    const char* allowed = allowedMethods(head.path);
    if (allowed != nullptr && !methodAllowed(head.method, allowed)) {
      FrontAnswer refusal = frontAnswer(errorAnswer(
          405, ornivel::errors::kBadRequest,
          head.path + ": expected the method " + allowed + "; got " +
              (head.method.size() > 20 ? head.method.substr(0, 17) + "..." : head.method)));
      refusal.headers.emplace_back("Allow", allowed);
      return refusal;
    }
    // Only the boundary's names (N + 1 weights) and a population's or a
    // sheet's text make a body large (and a monetary-unit evaluation's taints and
    // top-stratum amounts, or its filled sheet, and the population a monetary-unit
    // selection is drawn from); the rest need a few bytes.
    const bool largeBody = head.path == "/api/boundary" || head.path == "/api/plan" ||
                           head.path == "/api/worksheet" || head.path == "/api/evaluate" ||
                           head.path == "/api/worksheet/read" || head.path == "/api/report" ||
                           head.path == "/api/mus/evaluate" || head.path == "/api/mus/select";
    if (!largeBody && head.contentLength > kSmallBodyLimit) {
      return frontAnswer(errorAnswer(413, ornivel::errors::kBodyTooLarge,
                                     "request body: larger than the " +
                                         std::to_string(kSmallBodyLimit) + " bytes " + head.path +
                                         " reads"));
    }
    const std::string* type = head.header("content-type");
    if (head.method == "POST" && head.path != "/api/jobs" &&
        (type == nullptr || type->rfind("application/json", 0) != 0)) {
      return frontAnswer(errorAnswer(415, ornivel::errors::kBadRequest,
                                     "Content-Type: expected application/json"));
    }
    return FrontAnswer();
  };
  front.busy = [] {
    FrontAnswer refusal = frontAnswer(errorAnswer(
        503, ornivel::errors::kBusy, "every place for a request is taken; try again in a moment"));
    refusal.headers.emplace_back("Retry-After", kRetryAfterSeconds);
    return refusal;
  };
  front.answer = [&server, &front](ReadRequest& request) {
    FrontStream stream(request, front.writeSeconds);
    server.answer(stream);
  };

  if (!loopback) {
    std::fprintf(err,
                 "ornivel serve: warning: listening on %s, not on a loopback address: every "
                 "machine that reaches it can compute with this server (no sign-in) and so "
                 "take its processors and memory; it answers only requests naming 127.0.0.1, "
                 "localhost, ::1 or a name given with --allow-host\n",
                 settings.host.c_str());
  }
  const bool ipv6 = settings.host.find(':') != std::string::npos;
  const std::string url = "http://" + (ipv6 ? "[" + settings.host + "]" : settings.host) + ":" +
                          std::to_string(port) + "/";
  std::fprintf(out, "ornivel serve: %s\n", url.c_str());
  std::fflush(out);
  std::fflush(err);
  if (settings.openBrowser && !openInBrowser(url)) {
    std::fprintf(err, "ornivel serve: could not start a browser (xdg-open); open %s\n",
                 url.c_str());
  }
  runFront(listening, front);
  return 0;
}

}  // namespace ornivel_server
