/*
 * Finds the process's listening socket for a port by walking its own descriptor table in
 * /proc/self/fd, then calls listen on it again with the new length. Nothing has to hand over the
 * descriptor, but the walk ties the code to Linux.
 */
#include "listen_queue.h"

#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdlib>

namespace ornivel_server {

namespace {

int portOf(const sockaddr_storage& address) {
  if (address.ss_family == AF_INET) {
    return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
  }
  if (address.ss_family == AF_INET6) {
    return ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
  }
  return -1;
}

}  // namespace

bool lengthenListenQueue(int port, int length) {
  DIR* descriptors = opendir("/proc/self/fd");
  if (descriptors == nullptr) return false;
  bool lengthened = false;
  while (const dirent* entry = readdir(descriptors)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    // Skips names that aren't plain numbers, such as the entries . and .. in the directory.
    if (end == entry->d_name || *end != '\0') continue;
    int listening = 0;
    socklen_t size = sizeof listening;
    sockaddr_storage local = {};
    socklen_t localLength = sizeof local;
    if (getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0 ||
        listening == 0 ||
        getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&local), &localLength) != 0 ||
        portOf(local) != port) {
      continue;
    }
    // The first match ends the search, so one socket is changed.
    lengthened = listen(static_cast<int>(fd), length) == 0;
    break;
  }
  closedir(descriptors);
  return lengthened;
}

}  // namespace ornivel_server
