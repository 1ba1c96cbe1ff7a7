// The front of ornivel serve: it accepts the connections itself, reads each
// request's head and body on one thread that waits on all of them at once,
// and hands a request to a thread that answers it only once the request has
// arrived whole. A client that sends slowly, or opens connections and sends
// nothing, holds no thread: its request must arrive within a bounded time,
// and a client address holds a bounded number of connections being read
// (its oldest is closed when it opens one more). What the head alone shows
// to be wrong (its framing, its size, its Host, its method, its type) is
// answered at once, before the body is read.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace ornivel_server {

// A request's head as the front read it: header names in lower case.
struct RequestHead {
  std::string method;
  std::string target;  // as sent, with its query
  std::string path;    // the target without its query
  std::vector<std::pair<std::string, std::string>> headers;
  std::size_t contentLength = 0;
  // The value of the first header of that (lower-case) name, null when none.
  const std::string* header(const std::string& name) const;
  std::size_t count(const std::string& name) const;
};

// The answer the front writes itself: a refusal, or a pass (status 0).
struct FrontAnswer {
  int status = 0;
  std::string contentType = "application/json";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

// A whole request the front has read, for a thread to answer.
struct ReadRequest {
  int socket = -1;
  std::string peerAddress;  // "127.0.0.1", "::1"
  int peerPort = 0;
  std::string bytes;           // the head and the body, nothing after them
  std::size_t reserved = 0;    // bytes of the front's memory budget it holds
  std::size_t prefixSent = 0;  // bytes of "HTTP/1.1 " already written to the client
};

struct FrontSettings {
  std::size_t headLimit = 16 * 1024;  // bytes of a head
  std::size_t bodyLimit = 0;          // bytes of a body
  std::size_t memoryBudget = 0;       // bytes of requests being read or answered at once
  int headSeconds = 10;               // from the connection to the end of the head
  int requestSeconds = 60;            // from the connection to the end of the body
  int writeSeconds = 60;              // to write an answer
  std::size_t perAddress = 64;        // connections being read from one client address
  std::size_t connections = 4096;     // connections being read in all
  unsigned threads = 8;               // requests answered at once
  std::size_t waiting = 64;           // whole requests waiting for a thread
  std::vector<std::pair<std::string, std::string>> defaultHeaders;  // on every answer
  // The refusal a head gets, or a pass.
  std::function<FrontAnswer(const RequestHead&)> vet;
  // Answers a whole request on one of the threads (writes through the stream
  // that writeAnswer gives).
  std::function<void(ReadRequest&)> answer;
  // The refusal of a client beyond the budget or the waiting requests.
  std::function<FrontAnswer()> busy;
};

// Reads a request's head (its lines up to the blank line, without it): the
// request line, the headers, and the body's length. A refusal (400, 413)
// when the head is not HTTP/1.x's, frames its body ambiguously
// (Transfer-Encoding, Content-Length given twice with different values, not
// in digits) or announces a body longer than bodyLimit; status 0 otherwise.
FrontAnswer readRequestHead(const std::string& head, std::size_t bodyLimit, RequestHead* out);

// Listens on the socket (bound already) and serves until the process ends.
void runFront(int listening, const FrontSettings& settings);

// Writes bytes to a request's client, skipping what was sent of the answer
// already; false when the client is gone or does not take them in time.
bool writeToClient(ReadRequest& request, const char* data, std::size_t size, int seconds);

// The request the calling thread is answering (null outside the front's
// threads): for a computation to watch whether its client is still there.
ReadRequest* requestOfThisThread();

// Whether the client of request went away (closed the connection, not just
// its sending side): a client that has sent its request and closed its side
// is still answered. May write the first byte of the answer's status line to
// find out, which writeToClient then skips.
bool clientHasGone(ReadRequest& request);

}  // namespace ornivel_server
