// libwebp's own animation decoder: the oracle that the compositor is checked
// against, frame for frame and byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct OracleFrame {
  std::vector<uint8_t> rgba;  // the whole canvas
  int timestamp = 0;
};

// The frames that libwebp's animation decoder delivers over `passes` passes
// of the image (reset between passes), at most `maxFrames`, stopping at the
// first frame it cannot produce. Empty when it refuses the image.
std::vector<OracleFrame> libwebpFrames(const uint8_t* bytes, size_t size, int passes, size_t maxFrames);

// Where two canvases of `width` pixels a row first differ, in words, or ""
// when they are the same.
std::string firstDifference(const std::vector<uint8_t>& expected, const std::vector<uint8_t>& actual,
                            uint32_t width);

// A straight-alpha RGBA canvas premultiplied as libwebp's premultiplied
// modes do it: c * a / 255, rounded down.
std::vector<uint8_t> premultiplied(std::vector<uint8_t> rgba);
