#include "front.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <malloc.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <unordered_map>

#include "ornivel/errors.h"

namespace ornivel_server {

namespace {

using Clock = std::chrono::steady_clock;

// A request larger than this gives its memory back to the system once answered.
constexpr std::size_t kTrimAbove = 1024 * 1024;

thread_local ReadRequest* tRequest = nullptr;

std::string lowerCase(std::string text) {
  for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return text;
}

std::string trimmed(const std::string& text) {
  std::size_t first = 0, last = text.size();
  while (first < last && (text[first] == ' ' || text[first] == '\t')) ++first;
  while (last > first && (text[last - 1] == ' ' || text[last - 1] == '\t')) --last;
  return text.substr(first, last - first);
}

const char* reasonOf(int status) {
  switch (status) {
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 408:
      return "Request Timeout";
    case 413:
      return "Payload Too Large";
    case 415:
      return "Unsupported Media Type";
    case 431:
      return "Request Header Fields Too Large";
    case 503:
      return "Service Unavailable";
    default:
      return "Error";
  }
}

std::string refusalText(const FrontAnswer& answer, const FrontSettings& settings) {
  std::string text = "HTTP/1.1 " + std::to_string(answer.status) + " " + reasonOf(answer.status) +
                     "\r\nContent-Type: " + answer.contentType +
                     "\r\nContent-Length: " + std::to_string(answer.body.size()) +
                     "\r\nConnection: close\r\nCache-Control: no-store\r\n";
  for (const auto& header : settings.defaultHeaders) {
    text += header.first + ": " + header.second + "\r\n";
  }
  for (const auto& header : answer.headers) text += header.first + ": " + header.second + "\r\n";
  return text + "\r\n" + answer.body;
}

// An error of the request's framing, as the front words it.
FrontAnswer framingFault(int status, const std::string& message,
                         const char* id = ornivel::errors::kBadRequest) {
  FrontAnswer answer;
  answer.status = status;
  std::string escaped;
  for (const char c : message) {
    if (c == '"' || c == '\\') escaped += '\\';
    escaped += c;
  }
  answer.body =
      std::string("{\"error\":{\"id\":\"") + id + "\",\"message\":\"" + escaped + "\"}}\n";
  return answer;
}

// Reads the request line and the headers of head (without its blank line);
// a refusal when they are not HTTP/1.x's or frame the body ambiguously.
FrontAnswer parseHead(const std::string& head, std::size_t bodyLimit, RequestHead* out) {
  std::size_t start = 0;
  std::vector<std::string> lines;
  while (start < head.size()) {
    std::size_t end = head.find("\r\n", start);
    if (end == std::string::npos) end = head.size();
    lines.push_back(head.substr(start, end - start));
    start = end + 2;
  }
  if (lines.empty()) return framingFault(400, "request: expected a request line");
  const std::string& line = lines[0];
  const std::size_t first = line.find(' ');
  const std::size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
  const bool methodWord = first != std::string::npos && first > 0 &&
                          line.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") == first;
  if (!methodWord || second == std::string::npos || second == first + 1 ||
      line.find(' ', second + 1) != std::string::npos ||
      line.compare(second + 1, 7, "HTTP/1.") != 0 || line.size() != second + 9) {
    return framingFault(400, "request: expected METHOD TARGET HTTP/1.1 on its first line");
  }
  out->method = line.substr(0, first);
  out->target = line.substr(first + 1, second - first - 1);
  out->path = out->target.substr(0, out->target.find('?'));
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::size_t colon = lines[i].find(':');
    if (colon == std::string::npos || colon == 0 || lines[i][0] == ' ' || lines[i][0] == '\t') {
      return framingFault(400, "request: a header line without its name");
    }
    out->headers.emplace_back(lowerCase(lines[i].substr(0, colon)),
                              trimmed(lines[i].substr(colon + 1)));
  }
  if (out->count("transfer-encoding") != 0) {
    return framingFault(400,
                        "Transfer-Encoding: not accepted; send the body with its Content-Length");
  }
  const std::string* length = nullptr;
  for (const auto& header : out->headers) {
    if (header.first != "content-length") continue;
    if (length != nullptr && *length != header.second) {
      return framingFault(400, "Content-Length: given twice with different values");
    }
    length = &header.second;
  }
  if (length != nullptr) {
    if (length->empty() || length->size() > 18 ||
        length->find_first_not_of("0123456789") != std::string::npos) {
      return framingFault(400, "Content-Length: expected the body's length in digits");
    }
    out->contentLength = static_cast<std::size_t>(std::stoull(*length));
    if (out->contentLength > bodyLimit) {
      return framingFault(413,
                          "request body: larger than the " + std::to_string(bodyLimit) +
                              " bytes this server reads (ornivel serve --max-population)",
                          ornivel::errors::kBodyTooLarge);
    }
  }
  return {};
}

bool addressOf(const sockaddr_storage& address, std::string* text, int* port) {
  char buffer[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(&address);
    if (inet_ntop(AF_INET, &in->sin_addr, buffer, sizeof buffer) == nullptr) return false;
    *port = ntohs(in->sin_port);
  } else if (address.ss_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&address);
    if (inet_ntop(AF_INET6, &in6->sin6_addr, buffer, sizeof buffer) == nullptr) return false;
    *port = ntohs(in6->sin6_port);
  } else {
    return false;
  }
  *text = buffer;
  return true;
}

// A connection whose request is being read.
struct Reading {
  std::unique_ptr<ReadRequest> request = std::make_unique<ReadRequest>();
  std::uint64_t serial = 0;
  Clock::time_point headDeadline, requestDeadline;
  std::size_t headEnd = 0;  // 0 until the head is whole: the offset of its body
  // Answered already: what the client still sends is read and dropped for a
  // moment, so that it reads the answer instead of a reset connection.
  bool draining = false;
};

class Front {
 public:
  Front(int listening, const FrontSettings& settings)
      : listening_(listening), settings_(settings) {}

  void run() {
    for (unsigned i = 0; i < settings_.threads; ++i)
      threads_.emplace_back([this] { answerLoop(); });
    epoll_ = epoll_create1(EPOLL_CLOEXEC);
    fcntl(listening_, F_SETFL, fcntl(listening_, F_GETFL) | O_NONBLOCK);
    watch(listening_);
    epoll_event events[256];
    for (;;) {
      const int ready = epoll_wait(epoll_, events, 256, 250);
      for (int i = 0; i < ready; ++i) {
        const int fd = events[i].data.fd;
        try {
          if (fd == listening_) {
            acceptAll();
          } else {
            readFrom(fd);
          }
        } catch (const std::bad_alloc&) {
          // No memory for this connection's bytes: it is closed, the rest
          // go on.
          if (fd != listening_ && reading_.count(fd) != 0) closeQuietly(fd);
        }
      }
      try {
        cutLate();
      } catch (const std::bad_alloc&) {
        // Tried again on the next round.
      }
    }
  }

 private:
  // Closes fd without an answer, taking no memory.
  void closeQuietly(int fd) {
    const auto found = reading_.find(fd);
    std::unique_ptr<ReadRequest> request = std::move(found->second.request);
    found->second.draining = true;  // no answer is written
    epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
    byAge_.erase(found->second.serial);
    const auto ofAddress = byAddress_.find(request->peerAddress);
    if (ofAddress != byAddress_.end()) {
      const auto at = std::find(ofAddress->second.begin(), ofAddress->second.end(), fd);
      if (at != ofAddress->second.end()) ofAddress->second.erase(at);
      if (ofAddress->second.empty()) byAddress_.erase(ofAddress);
    }
    reading_.erase(found);
    contentLength_.erase(fd);
    release(request->reserved);
    close(fd);
  }

  void watch(int fd) {
    epoll_event event = {};
    event.events = EPOLLIN;
    event.data.fd = fd;
    epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event);
  }

  void acceptAll() {
    for (;;) {
      sockaddr_storage peer = {};
      socklen_t length = sizeof peer;
      const int fd = accept4(listening_, reinterpret_cast<sockaddr*>(&peer), &length,
                             SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) {
        // Out of descriptors: the oldest connection being read makes room.
        if ((errno == EMFILE || errno == ENFILE) && !byAge_.empty()) {
          drop(byAge_.begin()->second, nullptr);
          continue;
        }
        return;
      }
      try {
        taken(fd, peer);
      } catch (const std::bad_alloc&) {
        if (reading_.count(fd) != 0) {
          closeQuietly(fd);
        } else {
          close(fd);
        }
      }
    }
  }

  // Starts reading the connection fd from peer.
  void taken(int fd, const sockaddr_storage& peer) {
    {
      Reading reading;
      if (!addressOf(peer, &reading.request->peerAddress, &reading.request->peerPort)) {
        close(fd);
        return;
      }
      const int one = 1;
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      reading.request->socket = fd;
      reading.serial = ++serial_;
      const Clock::time_point now = Clock::now();
      reading.headDeadline = now + std::chrono::seconds(settings_.headSeconds);
      reading.requestDeadline = now + std::chrono::seconds(settings_.requestSeconds);
      const std::string address = reading.request->peerAddress;
      const std::uint64_t serial = reading.serial;
      // Each step that takes memory comes before the ones that rely on it:
      // a step that fails leaves what closeQuietly can undo.
      reading_.emplace(fd, std::move(reading));
      byAge_.emplace(serial, fd);
      std::deque<int>& ofAddress = byAddress_[address];
      ofAddress.push_back(fd);
      watch(fd);
      // The address's oldest connection, or the oldest of all, makes room.
      if (ofAddress.size() > settings_.perAddress) drop(ofAddress.front(), nullptr);
      if (reading_.size() > settings_.connections) drop(byAge_.begin()->second, nullptr);
    }
  }

  // Stops reading fd: closes it after writing answer, or hands it on.
  std::unique_ptr<ReadRequest> forget(int fd) {
    const auto found = reading_.find(fd);
    std::unique_ptr<ReadRequest> request = std::move(found->second.request);
    epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
    byAge_.erase(found->second.serial);
    const auto ofAddress = byAddress_.find(request->peerAddress);
    ofAddress->second.erase(std::find(ofAddress->second.begin(), ofAddress->second.end(), fd));
    if (ofAddress->second.empty()) byAddress_.erase(ofAddress);
    reading_.erase(found);
    return request;
  }

  void drop(int fd, const FrontAnswer* answer) {
    const auto found = reading_.find(fd);
    if (answer == nullptr || found->second.draining) {
      std::unique_ptr<ReadRequest> request = forget(fd);
      release(request->reserved);
      close(fd);
      return;
    }
    Reading& reading = found->second;
    const std::string text = refusalText(*answer, settings_);
    // A small answer fits the socket's buffer; a client that does not take
    // it loses it.
    send(fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    shutdown(fd, SHUT_WR);
    release(reading.request->reserved);
    reading.request->reserved = 0;
    reading.request->bytes = std::string();
    reading.draining = true;
    reading.headEnd = 1;
    reading.requestDeadline = Clock::now() + std::chrono::seconds(2);
  }

  void release(std::size_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    budgetUsed_ -= bytes;
  }

  void readFrom(int fd) {
    const auto found = reading_.find(fd);
    if (found == reading_.end()) return;
    Reading& reading = found->second;
    std::string& bytes = reading.request->bytes;
    char chunk[64 * 1024];
    if (reading.draining) {
      for (;;) {
        const ssize_t got = recv(fd, chunk, sizeof chunk, 0);
        if (got > 0 || (got < 0 && errno == EINTR)) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        drop(fd, nullptr);
        return;
      }
    }
    bool ended = false;  // the client closed its side, or the connection failed
    for (;;) {
      const ssize_t got = recv(fd, chunk, sizeof chunk, 0);
      if (got > 0) {
        std::size_t wanted = sizeof chunk;
        if (reading.headEnd != 0) {
          wanted = reading.headEnd + contentLength_[fd] - bytes.size();
        }
        bytes.append(chunk, std::min(static_cast<std::size_t>(got), wanted));
        if (reading.headEnd == 0 && !headRead(fd, reading)) return;
        if (reading.headEnd != 0 && bytes.size() >= reading.headEnd + contentLength_[fd]) break;
        continue;
      }
      if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      if (got < 0 && errno == EINTR) continue;
      ended = true;
      break;
    }
    if (!reading.draining && reading.headEnd != 0 &&
        bytes.size() >= reading.headEnd + contentLength_[fd]) {
      handOn(fd);
    } else if (ended) {
      drop(fd, nullptr);  // gone before its request was whole
    }
  }

  // Looks for the end of the head; once whole, vets it. False when fd was
  // closed.
  bool headRead(int fd, Reading& reading) {
    std::string& bytes = reading.request->bytes;
    const std::size_t end = bytes.find("\r\n\r\n");
    if (end == std::string::npos) {
      if (bytes.size() > settings_.headLimit) {
        const FrontAnswer refusal = framingFault(
            431, "request: a head longer than " + std::to_string(settings_.headLimit) + " bytes");
        drop(fd, &refusal);
        return false;
      }
      return true;
    }
    RequestHead head;
    FrontAnswer verdict = parseHead(bytes.substr(0, end), settings_.bodyLimit, &head);
    if (verdict.status == 0) verdict = settings_.vet(head);
    if (verdict.status != 0) {
      drop(fd, &verdict);
      return false;
    }
    reading.headEnd = end + 4;
    const std::size_t whole = reading.headEnd + head.contentLength;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (budgetUsed_ + whole > settings_.memoryBudget) {
        verdict = settings_.busy();
      } else {
        budgetUsed_ += whole;
        reading.request->reserved = whole;
      }
    }
    if (verdict.status != 0) {
      drop(fd, &verdict);
      return false;
    }
    try {
      if (bytes.size() > whole) bytes.resize(whole);  // what follows is not read
      bytes.reserve(whole);
    } catch (const std::bad_alloc&) {
      verdict = settings_.busy();
      drop(fd, &verdict);
      return false;
    }
    contentLength_[fd] = head.contentLength;
    const std::string* expect = head.header("expect");
    if (expect != nullptr && lowerCase(*expect) == "100-continue" && bytes.size() < whole) {
      send(fd, "HTTP/1.1 100 Continue\r\n\r\n", 25, MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    return true;
  }

  void handOn(int fd) {
    contentLength_.erase(fd);
    std::unique_ptr<ReadRequest> request = forget(fd);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (waiting_.size() < settings_.waiting) {
        waiting_.push_back(std::move(request));
      }
    }
    if (request == nullptr) {
      arrived_.notify_one();
      return;
    }
    const FrontAnswer refusal = settings_.busy();
    const std::string text = refusalText(refusal, settings_);
    send(fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    shutdown(fd, SHUT_WR);
    release(request->reserved);
    close(fd);
  }

  // Closes the connections whose head or whole request is late.
  void cutLate() {
    const Clock::time_point now = Clock::now();
    std::vector<int> late;
    for (const auto& entry : reading_) {
      const Reading& reading = entry.second;
      if ((reading.headEnd == 0 && now >= reading.headDeadline) || now >= reading.requestDeadline) {
        late.push_back(entry.first);
      }
    }
    for (const int fd : late) {
      contentLength_.erase(fd);
      if (reading_.at(fd).draining) {
        drop(fd, nullptr);
        continue;
      }
      const FrontAnswer refusal = framingFault(
          408, "request: not received whole within " +
                   std::to_string(reading_.at(fd).headEnd == 0 ? settings_.headSeconds
                                                               : settings_.requestSeconds) +
                   " s of the connection");
      drop(fd, &refusal);
    }
  }

  void answerLoop() {
    for (;;) {
      std::unique_ptr<ReadRequest> request;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        arrived_.wait(lock, [this] { return !waiting_.empty(); });
        request = std::move(waiting_.front());
        waiting_.pop_front();
      }
      tRequest = request.get();
      try {
        settings_.answer(*request);
      } catch (...) {
        // The answer could not be made (memory ran out): the client gets
        // what was written, and the connection ends.
      }
      tRequest = nullptr;
      const int fd = request->socket;
      // Answered: its memory is free for the next request.
      release(request->reserved);
      if (request->reserved > kTrimAbove) malloc_trim(0);
      request.reset();
      // The client reads the answer to its end before the connection is
      // closed: what it sent beyond its request is read and dropped, so that
      // the close does not reset the connection under the answer.
      shutdown(fd, SHUT_WR);
      const Clock::time_point until = Clock::now() + std::chrono::seconds(2);
      char sink[4096];
      for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0) break;
        pollfd wait = {fd, POLLIN, 0};
        if (poll(&wait, 1, static_cast<int>(left)) <= 0) break;
        const ssize_t got = recv(fd, sink, sizeof sink, MSG_DONTWAIT);
        if (got <= 0 && !(got < 0 && (errno == EAGAIN || errno == EINTR))) break;
      }
      close(fd);
    }
  }

  const int listening_;
  const FrontSettings& settings_;
  int epoll_ = -1;
  std::uint64_t serial_ = 0;
  std::unordered_map<int, Reading> reading_;
  std::unordered_map<int, std::size_t> contentLength_;
  std::unordered_map<std::string, std::deque<int>> byAddress_;
  std::map<std::uint64_t, int> byAge_;
  std::mutex mutex_;  // guards what follows
  std::condition_variable arrived_;
  std::deque<std::unique_ptr<ReadRequest>> waiting_;
  std::size_t budgetUsed_ = 0;
  std::vector<std::thread> threads_;
};

}  // namespace

const std::string* RequestHead::header(const std::string& name) const {
  for (const auto& entry : headers) {
    if (entry.first == name) return &entry.second;
  }
  return nullptr;
}

std::size_t RequestHead::count(const std::string& name) const {
  return static_cast<std::size_t>(
      std::count_if(headers.begin(), headers.end(),
                    [&](const std::pair<std::string, std::string>& e) { return e.first == name; }));
}

FrontAnswer readRequestHead(const std::string& head, std::size_t bodyLimit, RequestHead* out) {
  return parseHead(head, bodyLimit, out);
}

void runFront(int listening, const FrontSettings& settings) {
  Front front(listening, settings);
  front.run();
}

bool writeToClient(ReadRequest& request, const char* data, std::size_t size, int seconds) {
  const std::size_t skipped = std::min(size, request.prefixSent);
  request.prefixSent -= skipped;
  data += skipped;
  size -= skipped;
  const Clock::time_point until = Clock::now() + std::chrono::seconds(seconds);
  while (size > 0) {
    const ssize_t sent = send(request.socket, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent > 0) {
      data += sent;
      size -= static_cast<std::size_t>(sent);
      continue;
    }
    if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) return false;
    pollfd wait = {request.socket, POLLOUT, 0};
    if (poll(&wait, 1, static_cast<int>(left)) < 0 && errno != EINTR) return false;
  }
  return true;
}

ReadRequest* requestOfThisThread() { return tRequest; }

bool clientHasGone(ReadRequest& request) {
  char byte = 0;
  const ssize_t got = recv(request.socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  if (got < 0) return errno == ECONNRESET || errno == ENOTCONN || errno == EPIPE;
  if (got > 0) return false;  // more bytes than its request: still there
  // The client closed its side. Whether it still reads, only a write tells:
  // the first byte of every answer goes now, and a client that closed the
  // connection answers it with a reset.
  if (request.prefixSent == 0) {
    if (send(request.socket, "H", 1, MSG_NOSIGNAL | MSG_DONTWAIT) != 1) return true;
    request.prefixSent = 1;
    return false;
  }
  tcp_info info = {};
  socklen_t length = sizeof info;
  if (getsockopt(request.socket, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return true;
  return info.tcpi_state == TCP_CLOSE;
}

}  // namespace ornivel_server
