// A GIF's screen, composed frame after frame as gif2webp composes it: each
// frame's opaque pixels drawn over the screen, then its disposal (to the
// background, which is transparent, or back to what the screen held before
// the frame).
//
// Pixels are RGBA bytes, the order libwebp's encoder takes, so that the
// screen goes to it as it is; a pixel is one 32-bit word, alpha in its top
// byte on the little-endian processors the library is built for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct GifRect {
  int x;
  int y;
  int width;
  int height;
};

enum class GifDispose { None, Background, RestorePrevious };

class GifCanvas {
 public:
  static constexpr uint32_t kTransparent = 0x00000000;

  // A transparent screen of width x height (both 1 or more). Three canvases
  // of it: std::bad_alloc when there is no memory for them.
  GifCanvas(int width, int height);

  int width() const { return width_; }
  int height() const { return height_; }
  // The part of `rect` that lies on the screen.
  GifRect onScreen(const GifRect& rect) const;

  // Row `y` of the layer that each frame's pixels are read into, where they
  // lie on the screen.
  uint32_t* frameRow(int y) { return frame_.data() + offsetOf(y); }
  // Draws the opaque pixels of the frame layer within `rect`, which lies on
  // the screen.
  void draw(const GifRect& rect);
  // The screen as composed: tight rows of RGBA bytes.
  const uint8_t* rows() const { return reinterpret_cast<const uint8_t*>(screen_.data()); }
  // Disposes the frame drawn in `rect`; the screen after it is what a later
  // restore-to-previous goes back to.
  void dispose(GifDispose dispose, const GifRect& rect);

 private:
  size_t offsetOf(int y) const { return size_t{static_cast<uint32_t>(y)} * static_cast<uint32_t>(width_); }

  int width_;
  int height_;
  std::vector<uint32_t> frame_;     // Each frame's rectangle, where it lies.
  std::vector<uint32_t> screen_;    // Composed, not yet disposed.
  std::vector<uint32_t> previous_;  // Composed and disposed: what restore-to-previous restores.
};
