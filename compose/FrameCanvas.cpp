/*
 * Decodes a frame aside into the scratch its thread's canvases share, so the returned rows last
 * only until that scratch is next used.
 */
#include "compose/FrameCanvas.h"

#include "log/PerThread.h"
#include "pixels/Bitstream.h"

Scratch& FrameCanvas::threadScratch() { return perThread<Scratch>(); }

const uint8_t* FrameCanvas::decodeAside(const Frame& frame) {
  const size_t stride = size_t{frame.width} * 4;
  uint8_t* rows = threadScratch().reserve(stride * frame.height);
  if (rows == nullptr ||
      !decodeRgbaInto(frame.bytes, frame.size, rows, stride, stride * frame.height, PixelLayout::Rgba)) {
    return nullptr;
  }
  return rows;
}
