// The process's mapped address space, for tests that a block gives back
// what it takes: /proc's count on Linux; on Windows, the regions that
// VirtualQuery finds reserved or committed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#ifdef _WIN32
#include <windows.h>

inline std::optional<size_t> mappedBytes() {
  size_t total = 0;
  MEMORY_BASIC_INFORMATION region;
  for (const char* at = nullptr; VirtualQuery(at, &region, sizeof region) == sizeof region;
       at = static_cast<const char*>(region.BaseAddress) + region.RegionSize) {
    if (region.State != MEM_FREE) total += region.RegionSize;
    if (region.RegionSize == 0) break;
  }
  return total;
}
#else
#include <fstream>
#include <string>

inline std::optional<size_t> mappedBytes() {
  std::ifstream status("/proc/self/status");
  for (std::string field; status >> field;) {
    if (field == "VmSize:") {
      size_t kib = 0;
      status >> kib;
      return kib << 10;
    }
  }
  return std::nullopt;
}
#endif
