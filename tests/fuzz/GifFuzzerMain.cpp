// libFuzzer entry point for GIF conversion; see the README for how to run
// it. A broken invariant stops the fuzzer like a crash, with the input kept.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "GifConversionCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string broken = checkGifConversion(data, size);
  if (!broken.empty()) {
    std::fprintf(stderr, "GIF conversion: %s\n", broken.c_str());
    std::abort();
  }
  return 0;
}
