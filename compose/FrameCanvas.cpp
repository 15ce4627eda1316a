#include "compose/FrameCanvas.h"

#include "pixels/Bitstream.h"

const uint8_t* FrameCanvas::decodeAside(const Frame& frame, Scratch& scratch) {
  const size_t stride = size_t{frame.width} * 4;
  uint8_t* rows = scratch.reserve(stride * frame.height);
  if (rows == nullptr ||
      !decodeRgbaInto(frame.bytes, frame.size, rows, stride, stride * frame.height, PixelLayout::Rgba)) {
    return nullptr;
  }
  return rows;
}
