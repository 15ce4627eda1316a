// The canvas of an animation, and frames drawn on it and disposed as the
// WebP container's rules say: one canvas, every byte as libwebp's animation
// decoder composes it.
//
// A key frame is decoded straight onto the canvas, where everything outside
// its rectangle is transparent already (see Animation), and so is a frame
// that does not blend, unless the caller asks for it to be decoded aside.
// A frame that blends is decoded into a scratch of its own size first, then
// blended over the canvas ("over", with libwebp's integer formula). Where
// the frame before was disposed to the background, libwebp copies instead
// of blending, and so does this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "compose/Frame.h"
#include "compose/FrameCanvas.h"
#include "pixels/PageBuffer.h"

class Compositor : public FrameCanvas {
 public:
  // A transparent canvas of width x height RGBA pixels. Null when there is
  // no memory for it, or when it is larger than libwebp would allocate.
  static std::unique_ptr<Compositor> create(uint32_t width, uint32_t height);

  // RGBA rows, straight alpha, stride() bytes apart.
  const uint8_t* canvas() const { return canvas_.get(); }
  size_t stride() const { return size_t{width_} * 4; }

  // A frame that does not blend is decoded straight onto the canvas when
  // `inPlace` (see FrameCanvas::draw).
  bool draw(const Frame& frame, const Frame* previous, bool inPlace) override;
  void dispose(const Frame& frame) override;
  void clear() override;
  void copyTo(uint8_t* dst, size_t capacity) const override;
  void copyRows(uint8_t* rows, size_t stride, PixelLayout layout, const Area& area) const override;
  Area whole() const override { return Area::whole(width_, height_); }
  Area areaOf(const Frame& frame) const override { return {frame.x, frame.y, frame.width, frame.height}; }
  // The canvas and the scratch of the largest frame that is not a key frame.
  size_t bytesHeld(const Frame* frames, size_t count) const override;

  size_t canvasBytes() const { return size_t{width_} * height_ * 4; }

 private:
  Compositor(uint32_t width, uint32_t height, PageBuffer canvas);
  uint8_t* placeOf(const Frame& frame) { return canvas_.get() + frame.y * stride() + size_t{frame.x} * 4; }
  void clearRectangle(const Frame& frame);

  uint32_t width_;
  uint32_t height_;
  PageBuffer canvas_;
  // What bytesHeld has counted: the frames, and the largest scratch of
  // those that are not key frames.
  mutable size_t framesCounted_ = 0;
  mutable size_t largestScratch_ = 0;
};
