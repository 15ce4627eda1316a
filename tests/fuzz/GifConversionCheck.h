// The GIF fuzz target's body: any bytes converted as a GIF. Nothing may
// crash, leak or read out of bounds (the sanitizers watch), and what comes
// out is either an error or a WebP file that libwebp's demuxer reads whole,
// with the GIF's screen as its canvas. Ordinary tests replay it over the
// corpus and over every truncation and many corruptions of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "pixels/ImageLimits.h"

// The largest screen converted, and a thousand canvas pixels of work a
// byte: enough for every seed, small enough that the fuzzer's inputs (and
// the sanitized replays) stay quick.
constexpr ImageLimits kGifFuzzLimits{uint64_t{1} << 18, uint64_t{1} << 10};

// "" when every invariant holds, else what broke.
std::string checkGifConversion(const uint8_t* data, size_t size);
