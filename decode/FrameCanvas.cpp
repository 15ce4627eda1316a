/*
 * Decodes one frame alone into tight rows that live in `scratch`; null when there is no memory or
 * decoding fails.
 */
#include "FrameCanvas.h"

#include "RgbaDecode.h"

const uint8_t* FrameCanvas::decodeAside(const AnimationFrame& frame, Scratch& scratch, bool premultiply) {
  const size_t stride = size_t{frame.width} * 4;
  uint8_t* rows = scratch.reserve(stride * frame.height);
  if (rows == nullptr ||
      !decodeRgbaInto(frame.bytes, frame.size, rows, stride, stride * frame.height, rgbaLayout(premultiply))) {
    return nullptr;
  }
  return rows;
}
