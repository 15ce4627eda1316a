#include "compose/BlendRows.h"

#include <array>
#include <cstring>

namespace {

// libwebp divides 2^24 by the blended alpha for every translucent pixel; a
// table of the 255 quotients gives the same numbers without a division.
constexpr std::array<uint32_t, 256> scaleTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t alpha = 1; alpha < 256; ++alpha) table[alpha] = (uint32_t{1} << 24) / alpha;
  return table;
}
constexpr std::array<uint32_t, 256> kScale = scaleTable();

inline void blendTranslucent(const uint8_t* frame, uint8_t* canvas) {
  const uint32_t frameAlpha = frame[3];
  // libwebp's approximation of canvasAlpha * (255 - frameAlpha) / 255.
  const uint32_t canvasFactor = (canvas[3] * (256 - frameAlpha)) >> 8;
  const uint32_t alpha = frameAlpha + canvasFactor;
  const uint32_t scale = kScale[alpha];
  for (int c = 0; c < 3; ++c) {
    canvas[c] = static_cast<uint8_t>(((frame[c] * frameAlpha + canvas[c] * canvasFactor) * scale) >> 24);
  }
  canvas[3] = static_cast<uint8_t>(alpha);
}

inline uint8_t alphaAt(const uint8_t* pixels, uint32_t index) { return pixels[index * 4 + 3]; }

}  // namespace

void blendPixelOver(const uint8_t* frame, uint8_t* canvas) {
  if (frame[3] == 255) {
    std::memcpy(canvas, frame, 4);
  } else if (frame[3] != 0) {
    blendTranslucent(frame, canvas);
  }
}

void blendRowOver(const uint8_t* frame, uint8_t* canvas, uint32_t count) {
  uint32_t x = 0;
  while (x < count) {
    // Runs of opaque pixels are copied and runs of transparent ones skipped
    // whole: together they make up most of a typical frame.
    uint32_t run = x;
    while (run < count && alphaAt(frame, run) == 255) ++run;
    if (run > x) {
      std::memcpy(canvas + x * 4, frame + x * 4, (run - x) * 4);
      x = run;
      continue;
    }
    while (run < count && alphaAt(frame, run) == 0) ++run;
    if (run > x) {
      x = run;
      continue;
    }
    blendTranslucent(frame + x * 4, canvas + x * 4);
    ++x;
  }
}
