// libFuzzer entry point for the decoder; see the README for how to run it.
#include <cstddef>
#include <cstdint>

#include "DecoderScript.h"
#include "HostLog.h"
#include "WebPInternal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool setUp = [] {
    hostlog::setSink(hostlog::Sink::Discard);
    WebPInternal::setPixelBudget(kFuzzPixelBudget);
    return true;
  }();
  (void)setUp;
  runDecoderScript(data, size);
  return 0;
}
