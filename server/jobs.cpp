#include "jobs.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdlib>

namespace ornivel_server {

namespace {

ornivel::ProgressAnswer reportProgress(void* userData, double fractionDone) {
  Job* job = static_cast<Job*>(userData);
  job->fractionDone.store(fractionDone);
  return job->stop.load() ? ornivel::ProgressAnswer::stop : ornivel::ProgressAnswer::carryOn;
}

// The address and port of a socket's address, in the words httplib gives
// them ("127.0.0.1", "::1").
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

}  // namespace

bool isJobId(const std::string& id) {
  if (id.empty() || id.size() > 64) return false;
  for (const char c : id) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                         (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!allowed) return false;
  }
  return true;
}

ornivel::ProgressControl controlOf(Job* job) {
  ornivel::ProgressControl control;
  control.report = reportProgress;
  control.userData = job;
  return control;
}

std::shared_ptr<Job> JobRegistry::add(const std::string& id) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto job = std::make_shared<Job>();
  if (!jobs_.emplace(id, job).second) return nullptr;
  return job;
}

void JobRegistry::remove(const std::string& id) {
  std::lock_guard<std::mutex> lock(mutex_);
  jobs_.erase(id);
}

std::shared_ptr<Job> JobRegistry::find(const std::string& id) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = jobs_.find(id);
  return found == jobs_.end() ? nullptr : found->second;
}

int connectionSocket(const std::string& remoteAddress, int remotePort, int localPort) {
  DIR* descriptors = opendir("/proc/self/fd");
  if (descriptors == nullptr) return -1;
  int found = -1;
  while (const dirent* entry = readdir(descriptors)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0') continue;
    sockaddr_storage peer = {}, local = {};
    socklen_t peerLength = sizeof peer, localLength = sizeof local;
    if (getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0 ||
        getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&local), &localLength) != 0) {
      continue;
    }
    std::string peerText, localText;
    int peerPort = 0, ownPort = 0;
    if (addressOf(peer, &peerText, &peerPort) && addressOf(local, &localText, &ownPort) &&
        peerText == remoteAddress && peerPort == remotePort && ownPort == localPort) {
      found = static_cast<int>(fd);
      break;
    }
  }
  closedir(descriptors);
  return found;
}

bool peerHasClosed(int socket) {
  char byte = 0;
  const ssize_t got = recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  if (got == 0) return true;
  return got < 0 && (errno == ECONNRESET || errno == ENOTCONN || errno == EPIPE);
}

}  // namespace ornivel_server
