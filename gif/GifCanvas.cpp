/*
 * Composes GIF frames on three pixel layers of the same size. For each frame the caller fills the
 * frame layer, calls draw, reads the screen and only then calls dispose, which may wipe or restore
 * what was drawn. Rectangles must be clipped with onScreen first, as the loops here do no bounds
 * checks.
 */
#include "gif/GifCanvas.h"

#include <algorithm>

// offsetOf reads width_, so width_ must stay declared before the vectors.
GifCanvas::GifCanvas(int width, int height)
    : width_(width),
      height_(height),
      frame_(offsetOf(height), kTransparent),
      screen_(frame_.size(), kTransparent),
      previous_(frame_.size(), kTransparent) {}

GifRect GifCanvas::onScreen(const GifRect& rect) const {
  const int right = std::min(rect.x + rect.width, width_);
  const int bottom = std::min(rect.y + rect.height, height_);
  // On a screen 100 wide, x 90 with width 20 is cut to 10, and x 120 gives width 0. The origin is
  // not clamped, so it must not be negative.
  return GifRect{rect.x, rect.y, std::max(0, right - rect.x), std::max(0, bottom - rect.y)};
}

void GifCanvas::draw(const GifRect& rect) {
  for (int y = rect.y; y < rect.y + rect.height; ++y) {
    const uint32_t* from = frame_.data() + offsetOf(y);
    uint32_t* to = screen_.data() + offsetOf(y);
    for (int x = rect.x; x < rect.x + rect.width; ++x) {
      // Any alpha at all: a palette colour, never the transparent index.
      if (from[x] >> 24 != 0) to[x] = from[x];
    }
  }
}

void GifCanvas::dispose(GifDispose dispose, const GifRect& rect) {
  if (dispose != GifDispose::None) {
    for (int y = rect.y; y < rect.y + rect.height; ++y) {
      uint32_t* to = screen_.data() + offsetOf(y) + rect.x;
      if (dispose == GifDispose::Background) {
        std::fill(to, to + rect.width, kTransparent);
      } else {
        const uint32_t* from = previous_.data() + offsetOf(y) + rect.x;
        std::copy(from, from + rect.width, to);
      }
    }
  }
  // Saved after every disposal, None included, so that the next frame can be undone.
  previous_ = screen_;
}
