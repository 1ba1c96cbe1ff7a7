#include "ornivel/server/server.h"

#include <httplib.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "jobs.h"
#include "listen_queue.h"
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

// Retry-After of a refusal when every worker is busy, in seconds.
constexpr const char* kRetryAfterSeconds = "2";

// An answer of the API, which no cache keeps.
void send(httplib::Response& response, const ApiAnswer& answer) {
  response.status = answer.status;
  response.set_header("Cache-Control", "no-store");
  response.set_content(answer.body, answer.contentType.c_str());
}

// The names a browser on this machine reaches a loopback server by. A page
// of another site that has its own name resolve to 127.0.0.1 sends that name
// instead, and is refused.
bool hostHeaderAllowed(const httplib::Request& request, const std::string& boundHost, int port) {
  const std::string host = request.get_header_value("Host");
  const std::string suffix = ":" + std::to_string(port);
  for (const std::string& name :
       {std::string("127.0.0.1"), std::string("localhost"), std::string("[::1]"), boundHost}) {
    if (host == name || host == name + suffix) return true;
  }
  return false;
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
  return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

int serve(const ServerSettings& settings, std::FILE* out, std::FILE* err) {
  const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
  const unsigned workers = settings.workers != 0 ? settings.workers : processors;
  const unsigned queueLength = settings.queueLength != 0 ? settings.queueLength : 2 * workers;
  const ApiLimits limits = settings.limits;
  WorkPool pool(workers, queueLength);
  const bool loopback = isLoopbackHost(settings.host);

  // A client that goes away before its answer is written must not end the
  // server: the write fails instead of raising SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  httplib::Server server;
  // Connections beyond those waiting for the pool still get their refusal
  // and the small requests their answer.
  const std::size_t connectionThreads = workers + queueLength + 8;
  server.new_task_queue = [connectionThreads] {
    return new httplib::ThreadPool(connectionThreads);
  };
  server.set_payload_max_length(requestBodyLimit(limits));
  server.set_default_headers({{"Content-Security-Policy", kContentSecurityPolicy},
                              {"X-Content-Type-Options", "nosniff"},
                              {"Referrer-Policy", "no-referrer"}});
  int port = settings.port;
  server.set_pre_routing_handler([&](const httplib::Request& request, httplib::Response& response) {
    if (loopback && !hostHeaderAllowed(request, settings.host, port)) {
      send(response, errorAnswer(403, "Ornivel:forbiddenHost",
                                 "Host: this server answers only requests to this machine's "
                                 "loopback address"));
      return httplib::Server::HandlerResponse::Handled;
    }
    if (request.method == "POST" &&
        request.get_header_value("Content-Type").rfind("application/json", 0) != 0) {
      send(response,
           errorAnswer(415, "Ornivel:badRequest", "Content-Type: expected application/json"));
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  const httplib::Server::HandlerWithResponse refusalBody = [&](const httplib::Request&,
                                                               httplib::Response& response) {
    if (!response.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
    if (response.status == 413) {
      send(response,
           errorAnswer(413, "Ornivel:bodyTooLarge",
                       "request body: larger than the " + std::to_string(requestBodyLimit(limits)) +
                           " bytes this server reads (ornivel serve --max-population)"));
    } else if (response.status == 404) {
      send(response, errorAnswer(404, "Ornivel:notFound", "no such page or API"));
    } else {
      send(response,
           errorAnswer(response.status, "Ornivel:badRequest", "the request could not be read"));
    }
    return httplib::Server::HandlerResponse::Handled;
  };
  server.set_error_handler(refusalBody);

  // A computation goes to the pool; the connection's thread waits for it, or
  // is told at once to come back later. Under an X-Ornivel-Job id its
  // progress can be asked for and it can be stopped; and it is stopped when
  // the client closes the connection before its answer.
  JobRegistry jobs;
  const auto computed = [&](ApiAnswer (*answer)(const std::string&, const std::string&,
                                                const ApiLimits&,
                                                const ornivel::ProgressControl&)) {
    return [&pool, &limits, &jobs, &port, answer](const httplib::Request& request,
                                                  httplib::Response& response) {
      const std::string jobId = request.get_header_value("X-Ornivel-Job");
      std::shared_ptr<Job> job = std::make_shared<Job>();
      if (!jobId.empty()) {
        if (!isJobId(jobId)) {
          send(response, errorAnswer(400, "Ornivel:badRequest",
                                     "X-Ornivel-Job: expected 1 to 64 letters, digits, - or _"));
          return;
        }
        job = jobs.add(jobId);
        if (job == nullptr) {
          send(response, errorAnswer(409, "Ornivel:badRequest",
                                     "X-Ornivel-Job: a computation with this id is under way"));
          return;
        }
      }
      struct Registered {
        JobRegistry& jobs;
        const std::string& id;
        ~Registered() {
          if (!id.empty()) jobs.remove(id);
        }
      } registered{jobs, jobId};
      auto result = std::make_shared<std::promise<ApiAnswer>>();
      std::future<ApiAnswer> done = result->get_future();
      const std::string format = request.get_param_value("format");
      std::function<void()> work = [result, answer, &request, format, &limits, job] {
        if (job->stop.load()) {
          result->set_value(stoppedAnswer());
          return;
        }
        job->running.store(true);
        result->set_value(answer(request.body, format, limits, controlOf(job.get())));
      };
      if (!pool.trySubmit(work)) {
        response.set_header("Retry-After", kRetryAfterSeconds);
        send(response, errorAnswer(503, "Ornivel:busy",
                                   "every worker is busy and the queue is full; try again in a "
                                   "moment"));
        return;
      }
      // The job holds the request: wait for it to end whatever happens.
      int socket = -2;  // not looked for yet
      while (done.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
        if (socket == -2) socket = connectionSocket(request.remote_addr, request.remote_port, port);
        if (socket >= 0 && peerHasClosed(socket)) job->stop.store(true);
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
  server.Post("/api/worksheet/read", computed(answerWorksheetReading));
  const auto jobState = [&jobs](const httplib::Request& request, httplib::Response& response,
                                bool stop) {
    const std::string id = request.matches[1];
    const std::shared_ptr<Job> job = jobs.find(id);
    if (job == nullptr) {
      send(response, errorAnswer(404, "Ornivel:notFound",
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
  server.Get(R"(/[A-Za-z0-9._-]*)", [](const httplib::Request& request,
                                       httplib::Response& response) {
    const std::string name = request.path == "/" ? "index.html" : request.path.substr(1);
    const ornivel_page::PageFile* file = ornivel_page::findPageFile(name);
    if (file == nullptr) {
      send(response, errorAnswer(404, "Ornivel:notFound", "no such page or API"));
      return;
    }
    response.set_header("Cache-Control", "no-cache");
    response.set_content(reinterpret_cast<const char*>(file->data), file->size, file->contentType);
  });

  if (port == 0) {
    port = server.bind_to_any_port(settings.host);
    if (port < 0) port = 0;
  } else if (!server.bind_to_port(settings.host, port)) {
    port = 0;
  }
  if (port == 0) {
    std::fprintf(err, "ornivel serve: cannot listen on %s port %d\n", settings.host.c_str(),
                 settings.port);
    return 1;
  }
  // Room for a burst of clients connecting at once (a page's requests, a
  // script's threads), where cpp-httplib leaves 5.
  if (!lengthenListenQueue(port, SOMAXCONN)) {
    std::fprintf(err,
                 "ornivel serve: warning: could not lengthen the queue of connections not yet "
                 "accepted; clients connecting at once may wait or fail\n");
  }
  if (!loopback) {
    std::fprintf(err,
                 "ornivel serve: warning: listening on %s, not on a loopback address: other "
                 "machines that reach it can use this server, which has no sign-in\n",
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
  server.listen_after_bind();
  return 0;
}

}  // namespace ornivel_server
