// libFuzzer entry point for the decoder; see the README for how to run it.
// A difference from libwebp stops the fuzzer like a crash, with the input
// kept.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "DecoderScript.h"
#include "HostLog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool setUp = [] {
    hostlog::setSink(hostlog::Sink::Discard);
    return true;
  }();
  (void)setUp;
  const std::string difference = runDecoderScript(data, size);
  if (!difference.empty()) {
    std::fprintf(stderr, "differs from libwebp: %s\n", difference.c_str());
    std::abort();
  }
  return 0;
}
