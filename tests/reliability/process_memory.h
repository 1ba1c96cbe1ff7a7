// What this process holds in memory, for tests that must not see it grow.
#pragma once

#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace ornivel_test {

// A field of /proc/self/status in bytes (VmRSS, VmSize ...), or -1.
inline long long processStatusBytes(const char* field) {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return -1;
  char line[256];
  long long kib = -1;
  const std::size_t length = std::strlen(field);
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::strncmp(line, field, length) == 0 && line[length] == ':') {
      kib = std::atoll(line + length + 1);
      break;
    }
  }
  std::fclose(status);
  return kib < 0 ? -1 : kib * 1024;
}

// Bytes the C library's allocator has handed out and not had back. Not
// meaningful when a sanitizer replaces the allocator.
inline long long heapBytesInUse() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<long long>(info.uordblks + info.hblkhd);
}

}  // namespace ornivel_test
