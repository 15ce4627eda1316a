#include "HostApiLevel.h"

#include <android/api-level.h>

#include <atomic>

namespace {

// Alpha flags in the bitmap information came with API 30.
std::atomic<int> apiLevel{30};

}  // namespace

extern "C" int android_get_device_api_level(void) { return apiLevel.load(std::memory_order_relaxed); }

void setHostApiLevel(int level) { apiLevel.store(level, std::memory_order_relaxed); }
