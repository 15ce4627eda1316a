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

#include "AnimationFrames.h"
#include "WebPHolders.h"

class Compositor {
 public:
  // A transparent canvas of width x height RGBA pixels. Null when there is
  // no memory for it, or when it is larger than libwebp would allocate.
  static std::unique_ptr<Compositor> create(uint32_t width, uint32_t height);

  // RGBA rows, straight alpha, stride() bytes apart.
  const uint8_t* canvas() const { return canvas_.get(); }
  size_t stride() const { return size_t{width_} * 4; }

  // Draws `frame`, whose predecessor in the pass is `previous` (null for the
  // first frame). Answers false when its bitstream cannot be decoded (or its
  // scratch cannot be had): the frame then draws nothing, so the canvas holds
  // what it held, except that a key frame's rectangle is transparent.
  //
  // With `inPlace`, a frame that does not blend is decoded straight onto the
  // canvas, saving a copy; should it fail part-way, its rectangle keeps the
  // rows decoded before the failure, and the caller composes the canvas
  // again.
  bool draw(const AnimationFrame& frame, const AnimationFrame* previous, bool inPlace);
  // Clears the frame's rectangle when it is disposed to the background.
  void dispose(const AnimationFrame& frame);
  // Makes the whole canvas transparent.
  void clear();

  size_t canvasBytes() const { return size_t{width_} * height_ * 4; }

 private:
  Compositor(uint32_t width, uint32_t height, CBuffer<uint8_t> canvas);
  uint8_t* placeOf(const AnimationFrame& frame) {
    return canvas_.get() + frame.y * stride() + size_t{frame.x} * 4;
  }
  bool reserveScratch(size_t bytes);
  void clearRectangle(const AnimationFrame& frame);

  uint32_t width_;
  uint32_t height_;
  CBuffer<uint8_t> canvas_;
  CBuffer<uint8_t> scratch_;
  size_t scratchBytes_ = 0;
};
