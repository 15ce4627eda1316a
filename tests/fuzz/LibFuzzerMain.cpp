// libFuzzer entry point for the decoder; see the README for how to run it.
#include <cstddef>
#include <cstdint>

#include "DecodeEveryFrame.h"
#include "HostLog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (hostlog::setSink(hostlog::Sink::Discard), true);
  (void)quiet;
  decodeEveryFrame(data, size);
  return 0;
}
