// The full-size pixels behind the target pixels that rectangle edges split,
// for a canvas composed at a smaller size.
//
// Where a frame's edge cuts a target pixel, that pixel's source area holds
// two things at once: what the frame drew and what lay beneath. Its average
// alone cannot tell them apart, so the next frame to meet it there would
// blend over the wrong share: two opaque frames that meet inside a target
// pixel would leave it translucent. Such pixels are kept here at full size,
// composed as the full-size canvas is, and their averages written from what
// is kept. A frame's own edges split a target pixel too: where its alpha
// changes within one that it covers. A pixel is kept from the first frame or
// disposal that splits it until one that leaves nothing of what lay beneath
// (a frame that does not blend or has no alpha, a disposal) covers it whole
// without splitting it.
//
// When a pixel is first split, its source area is taken to hold its average
// throughout. Every pixel not kept has one alpha throughout its area (that
// is what keeping the split ones ensures), so this is exact in how much of
// the area is covered, and wrong at most in how colours lie within it.
//
// Memory: one block of the source pixels that reach a target pixel, straight
// RGBA, per kept pixel (see blockBytes), and, once a pixel is kept, a bit per
// target pixel.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "compose/SlotTable.h"
#include "pixels/ScaleAxis.h"

class SplitPixels {
 public:
  // A rectangle in source pixels.
  struct Rect {
    uint32_t x;
    uint32_t y;
    uint32_t width;
    uint32_t height;

    bool contains(uint32_t s, uint32_t t) const { return s - x < width && t - y < height; }
  };

  SplitPixels(ScaleAxis x, ScaleAxis y);

  bool empty() const { return slotOf_.empty(); }
  // Keeps at most `count` pixels: past that, no more are kept, and the
  // pixels composed from them are no longer exact, which overflowed() says
  // until clear().
  void limitKept(size_t count) { keptLimit_ = count; }
  bool overflowed() const { return overflowed_; }
  // Lets every kept pixel go.
  void clear();

  // Keeps every target pixel that the edges of `rect` split, starting those
  // not kept yet from their value on `canvas` (premultiplied RGBA, a row of
  // target pixels after another), and marks them split by the frame or
  // disposal at hand. Called before the canvas changes under `rect`, and
  // first for each frame or disposal: the marks of the one before go. When
  // the frame leaves opaque pixels opaque (it blends, or has no alpha), an
  // opaque pixel not kept stays one alpha throughout whatever splits it,
  // and is not kept.
  void split(const Rect& rect, const uint8_t* canvas, bool opaqueStays);
  // Keeps and marks target pixel (column, row) likewise: one that a frame's
  // own edge between alpha values splits.
  void keep(uint32_t column, uint32_t row, const uint8_t* canvas, bool opaqueStays);

  // For every kept pixel that `rect` reaches: each run of its source pixels
  // within `rect` is changed in place by `paint(s, t, count, rgba)` (`count`
  // straight RGBA pixels from source pixel (s, t) on), which answers whether
  // it changed any, and the
  // average of a changed block is written to `canvas`. When the frame or
  // disposal `replaces` what lay beneath, the average on the canvas of a
  // pixel that it covers whole is exact already: such a pixel is let go
  // unless the frame split it, and its average is not written again.
  template <typename Paint>
  void paint(const Rect& rect, uint8_t* canvas, bool replaces, Paint&& paint);

  // The bytes each kept pixel takes.
  size_t blockBytes() const { return blockBytes_; }
  // How many target pixels the edges of `rect` split: at most how many
  // pixels one frame or disposal makes it keep.
  size_t edgePixels(const Rect& rect) const;

 private:
  struct Span {
    uint32_t first;
    uint32_t last;
  };
  Span columnsOf(const Rect& rect) const {
    return {x_.targetOf(rect.x), x_.lastTargetBefore(rect.x + rect.width)};
  }
  Span rowsOf(const Rect& rect) const {
    return {y_.targetOf(rect.y), y_.lastTargetBefore(rect.y + rect.height)};
  }
  uint64_t keyOf(uint32_t column, uint32_t row) const { return uint64_t{row} * x_.target + column; }
  static bool isSet(const std::vector<uint64_t>& bits, uint64_t key) {
    return !bits.empty() && (bits[key / 64] >> (key % 64) & 1) != 0;
  }
  uint8_t* block(uint32_t slot) { return slots_.data() + size_t{slot} * blockBytes_; }
  size_t rowBytes() const { return size_t{x_.widestSpan()} * 4; }
  // Keeps target pixel (column, row), not kept yet, its source area filled
  // with its value on `canvas`.
  void start(uint32_t column, uint32_t row, const uint8_t* canvas);
  void letGo(uint64_t key);
  // Writes the premultiplied average of the kept block of (column, row).
  void writeAverage(uint32_t column, uint32_t row, const uint8_t* block, uint8_t* pixel);

  ScaleAxis x_;
  ScaleAxis y_;
  size_t blockBytes_;
  // Bits per target pixel (row * width + column): whether it is kept, and
  // whether the frame or disposal at hand split it.
  std::vector<uint64_t> kept_;
  std::vector<uint64_t> splitNow_;
  // Kept pixel to its block's slot.
  SlotTable slotOf_;
  std::vector<uint8_t> slots_;
  std::vector<uint32_t> freeSlots_;
  // The weights of one block's source columns, for writeAverage.
  std::vector<float> columnWeights_;
  size_t keptLimit_ = SIZE_MAX;
  bool overflowed_ = false;
};

template <typename Paint>
void SplitPixels::paint(const Rect& rect, uint8_t* canvas, bool replaces, Paint&& paint) {
  if (empty()) return;
  const Span columns = columnsOf(rect);
  const Span rows = rowsOf(rect);
  const uint32_t rectRight = rect.x + rect.width;
  const uint32_t rectBottom = rect.y + rect.height;
  for (uint32_t row = rows.first; row <= rows.last; ++row) {
    const uint32_t firstRow = y_.firstSourceOf(row);
    const uint32_t top = std::max(firstRow, rect.y);
    const uint32_t bottom = std::min(y_.endSourceOf(row), rectBottom);
    const bool rowCovered = y_.covers(rect.y, rectBottom, row);
    for (uint32_t column = columns.first; column <= columns.last; ++column) {
      const uint64_t key = keyOf(column, row);
      // Most of a frame's pixels are not kept: a word of bits at a time.
      if (kept_[key / 64] >> (key % 64) == 0) {
        column += 63 - static_cast<uint32_t>(key % 64);
        continue;
      }
      if (!isSet(kept_, key)) continue;
      const bool coveredWhole = rowCovered && x_.covers(rect.x, rectRight, column);
      if (replaces && coveredWhole && !isSet(splitNow_, key)) {
        letGo(key);
        continue;
      }
      uint8_t* const pixels = block(slotOf_.at(key));
      const uint32_t firstColumn = x_.firstSourceOf(column);
      const uint32_t left = std::max(firstColumn, rect.x);
      const uint32_t right = std::min(x_.endSourceOf(column), rectRight);
      bool changed = false;
      for (uint32_t t = top; t < bottom; ++t) {
        changed |= paint(left, t, right - left,
                         pixels + (t - firstRow) * rowBytes() + size_t{left - firstColumn} * 4);
      }
      if (replaces && coveredWhole) continue;
      if (changed) writeAverage(column, row, pixels, canvas + key * 4);
    }
  }
}
