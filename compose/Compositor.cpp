/*
 * Composes animation frames at full size on one canvas of straight-alpha RGBA bytes. Drawing
 * either decodes a frame straight into its rectangle, or decodes it into the thread's scratch and
 * then copies or blends it in row by row. The canvas carries over from one call to the next, so
 * frames have to be drawn in order, with each one disposed before its successor is drawn. The
 * copying methods read the canvas and leave it as it is.
 */
#include "compose/Compositor.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "compose/BlendRows.h"
#include "pixels/Bitstream.h"
#include "pixels/PixelRows.h"

namespace {

// What libwebp ever allocates in one piece; its animation decoder refuses
// larger canvases.
constexpr uint64_t kLargestAllocation =
    sizeof(size_t) > 4 ? uint64_t{1} << 34 : (uint64_t{1} << 31) - (1 << 16);

// Bytes from the first pixel of a rectangle to the end of its last row.
size_t extentOf(const Frame& frame, size_t stride) {
  // The last row counts just its own pixels, so a rectangle in the bottom right corner claims no
  // bytes past the canvas. A 10 x 3 frame at a stride of 400 spans 400 * 2 + 40 = 840 bytes.
  return stride * (frame.height - 1) + size_t{frame.width} * 4;
}

}  // namespace

std::unique_ptr<Compositor> Compositor::create(uint32_t width, uint32_t height) {
  const uint64_t rowBytes = uint64_t{width} * 4;
  // Dividing the limit, instead of multiplying the sides, keeps the test itself from overflowing.
  if (rowBytes == 0 || height > kLargestAllocation / rowBytes) return nullptr;
  PageBuffer canvas = PageBuffer::allocate(static_cast<size_t>(rowBytes * height));
  if (!canvas) return nullptr;
  return std::unique_ptr<Compositor>(new Compositor(width, height, std::move(canvas)));
}

Compositor::Compositor(uint32_t width, uint32_t height, PageBuffer canvas)
    : width_(width), height_(height), canvas_(std::move(canvas)) {}

bool Compositor::draw(const Frame& frame, const Frame* previous, bool inPlace) {
  canvas_.populate();
  if (frame.keyFrame || (inPlace && !frame.blend)) {
    if (decodeRgbaInto(frame.bytes, frame.size, placeOf(frame), stride(), extentOf(frame, stride()),
                       PixelLayout::Rgba)) {
      return true;
    }
    // The decoder may have written some rows before it failed, and a failed key frame has to leave
    // its rectangle transparent.
    if (frame.keyFrame) clearRectangle(frame);
    return false;
  }

  const uint8_t* scratch = decodeAside(frame);
  if (scratch == nullptr) return false;
  const size_t frameStride = size_t{frame.width} * 4;
  // Columns of each row that libwebp copies rather than blends: those under
  // the previous frame's rectangle when it was disposed to the background.
  const bool previousCleared = previous != nullptr && previous->disposeToBackground;
  const uint32_t frameEnd = frame.x + frame.width;
  // Both ends are clamped to the frame, so a rectangle beside it gives an empty range. A frame at
  // x 10, 20 wide, after a cleared one at x 15, 30 wide, gets 15 to 30: 5 columns blended, 15
  // copied, none left over.
  const uint32_t clearedStart = previousCleared ? std::clamp(previous->x, frame.x, frameEnd) : frameEnd;
  const uint32_t clearedEnd =
      previousCleared ? std::clamp(previous->x + previous->width, clearedStart, frameEnd) : frameEnd;
  for (uint32_t row = 0; row < frame.height; ++row) {
    const uint8_t* source = scratch + row * frameStride;
    uint8_t* target = placeOf(frame) + row * stride();
    if (!frame.blend) {
      std::memcpy(target, source, frameStride);
      continue;
    }
    const uint32_t y = frame.y + row;
    const bool crossesCleared = previousCleared && y >= previous->y && y < previous->y + previous->height;
    if (!crossesCleared || clearedStart == clearedEnd) {
      blendRowOver(source, target, frame.width);
      continue;
    }
    const uint32_t left = clearedStart - frame.x;
    const uint32_t middle = clearedEnd - clearedStart;
    blendRowOver(source, target, left);
    std::memcpy(target + left * 4, source + left * 4, size_t{middle} * 4);
    blendRowOver(source + (left + middle) * 4, target + (left + middle) * 4, frame.width - left - middle);
  }
  return true;
}

void Compositor::dispose(const Frame& frame) {
  if (frame.disposeToBackground) clearRectangle(frame);
}

void Compositor::clear() { std::memset(canvas_.get(), 0, stride() * height_); }

void Compositor::clearRectangle(const Frame& frame) {
  uint8_t* row = placeOf(frame);
  for (uint32_t y = 0; y < frame.height; ++y, row += stride()) std::memset(row, 0, size_t{frame.width} * 4);
}

void Compositor::copyTo(uint8_t* dst, size_t capacity) const {
  std::memcpy(dst, canvas_.get(), std::min(capacity, canvasBytes()));
}

void Compositor::copyRows(uint8_t* rows, size_t rowStride, PixelLayout layout, const Area& area) const {
  if (area.empty()) return;
  copyRgbaRows(canvas_.get() + area.y * stride() + size_t{area.x} * 4, stride(),
               rows + area.y * rowStride + size_t{area.x} * 4, rowStride, area.width, area.height, layout);
}

size_t Compositor::bytesHeld(const Frame* frames, size_t count) const {
  // Resumes where the last call stopped. A frame that does not blend still counts, since draw()
  // may be told to decode it aside.
  for (; framesCounted_ < count; ++framesCounted_) {
    const Frame& frame = frames[framesCounted_];
    if (!frame.keyFrame) largestScratch_ = std::max(largestScratch_, size_t{frame.width} * frame.height * 4);
  }
  return canvasBytes() + largestScratch_;
}
