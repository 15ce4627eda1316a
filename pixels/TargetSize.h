// The size at which a decoder shows its frames: a region of the canvas (the
// whole canvas for animations), scaled to width x height pixels.
#pragma once

#include <cstdint>

struct TargetSize {
  uint32_t regionX = 0;
  uint32_t regionY = 0;
  uint32_t regionWidth = 0;
  uint32_t regionHeight = 0;
  uint32_t width = 0;
  uint32_t height = 0;
};
