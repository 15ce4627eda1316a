/*
 * Chooses which target pixels must be held at full size, gives each a block of source pixels, and
 * averages a block back into one premultiplied pixel. A pixel's key, its row-major index on the
 * canvas, addresses the bit maps, the slot table and the canvas bytes alike. For each frame or
 * disposal split runs first, since it wipes the earlier marks; further keep calls may add to them,
 * and paint then reads them to decide which blocks to let go.
 */
#include "compose/SplitPixels.h"

#include <algorithm>

#include "pixels/PixelRows.h"

// Blocks are sized for the widest spans, so all are equal and a slot number times blockBytes_
// finds one: spans of 3 by 2 take 24 bytes.
SplitPixels::SplitPixels(ScaleAxis x, ScaleAxis y)
    : x_(x),
      y_(y),
      blockBytes_(size_t{x.widestSpan()} * y.widestSpan() * 4),
      columnWeights_(x.widestSpan()) {}

// Both bit maps go together, because keep allocates them together when it finds kept_ empty. The
// limit set by limitKept stays in force.
void SplitPixels::clear() {
  kept_.clear();
  kept_.shrink_to_fit();
  splitNow_.clear();
  splitNow_.shrink_to_fit();
  slotOf_.clear();
  slots_.clear();
  slots_.shrink_to_fit();
  freeSlots_.clear();
  overflowed_ = false;
}

void SplitPixels::split(const Rect& rect, const uint8_t* canvas, bool opaqueStays) {
  std::fill(splitNow_.begin(), splitNow_.end(), 0);
  const Span columns = columnsOf(rect);
  const Span rows = rowsOf(rect);
  const uint32_t right = rect.x + rect.width;
  const uint32_t bottom = rect.y + rect.height;
  const bool firstColumnSplit = !x_.covers(rect.x, right, columns.first);
  const bool lastColumnSplit = !x_.covers(rect.x, right, columns.last);
  for (uint32_t row = rows.first; row <= rows.last; ++row) {
    // A row cut by the top or bottom edge has all its reached pixels split, whatever the columns
    // do.
    if (!y_.covers(rect.y, bottom, row)) {
      for (uint32_t column = columns.first; column <= columns.last; ++column)
        keep(column, row, canvas, opaqueStays);
      continue;
    }
    if (firstColumnSplit) keep(columns.first, row, canvas, opaqueStays);
    // When first and last are the same column this repeats the call above, which only sets the
    // same mark again.
    if (lastColumnSplit) keep(columns.last, row, canvas, opaqueStays);
  }
}

size_t SplitPixels::edgePixels(const Rect& rect) const {
  const Span columns = columnsOf(rect);
  const Span rows = rowsOf(rect);
  const uint32_t right = rect.x + rect.width;
  const uint32_t bottom = rect.y + rect.height;
  const size_t width = columns.last - columns.first + 1;
  const size_t height = rows.last - rows.first + 1;
  size_t splitColumns = !x_.covers(rect.x, right, columns.first) ? 1 : 0;
  if (columns.last != columns.first && !x_.covers(rect.x, right, columns.last)) ++splitColumns;
  size_t splitRows = !y_.covers(rect.y, bottom, rows.first) ? 1 : 0;
  if (rows.last != rows.first && !y_.covers(rect.y, bottom, rows.last)) ++splitRows;
  // Rows that are cut count in full, the others only at their cut ends: 5 by 4 pixels cut on all
  // four sides give 2 * 5 + 2 * 2 = 14.
  return splitRows * width + (height - splitRows) * std::min(splitColumns, width);
}

void SplitPixels::keep(uint32_t column, uint32_t row, const uint8_t* canvas, bool opaqueStays) {
  const uint64_t key = keyOf(column, row);
  const bool kept = isSet(kept_, key);
  if (opaqueStays && !kept && canvas[key * 4 + 3] == 255) return;
  // The limit stops new pixels only; one already kept is still marked below, or paint could let
  // its block go.
  if (!kept && slotOf_.size() >= keptLimit_) {
    overflowed_ = true;
    return;
  }
  if (kept_.empty()) {
    const size_t words = (uint64_t{x_.target} * y_.target + 63) / 64;
    kept_.assign(words, 0);
    splitNow_.assign(words, 0);
  }
  splitNow_[key / 64] |= uint64_t{1} << (key % 64);
  if (!kept) start(column, row, canvas);
}

void SplitPixels::start(uint32_t column, uint32_t row, const uint8_t* canvas) {
  const uint64_t key = keyOf(column, row);
  kept_[key / 64] |= uint64_t{1} << (key % 64);
  uint32_t slot = 0;
  if (freeSlots_.empty()) {
    slot = static_cast<uint32_t>(slots_.size() / blockBytes_);
    // A quarter more at a time, not twice: kept blocks are most of what a
    // decoder holds between frames at a target size.
    if (slots_.size() + blockBytes_ > slots_.capacity())
      slots_.reserve(slots_.size() * 5 / 4 + 16 * blockBytes_);
    slots_.resize(slots_.size() + blockBytes_);
  } else {
    slot = freeSlots_.back();
    freeSlots_.pop_back();
  }
  slotOf_.insert(key, slot);
  uint8_t straight[4];
  unpremultiplyRow(canvas + key * 4, straight, 1);
  // Taken only after the resize, which may move slots_.
  uint8_t* pixels = block(slot);
  // A span narrower than the widest leaves the rest of its block rows unwritten; writeAverage
  // stops at the same width.
  const uint32_t width = x_.endSourceOf(column) - x_.firstSourceOf(column);
  const uint32_t height = y_.endSourceOf(row) - y_.firstSourceOf(row);
  for (uint32_t t = 0; t < height; ++t) {
    for (uint32_t s = 0; s < width; ++s) std::copy(straight, straight + 4, pixels + t * rowBytes() + s * 4);
  }
}

void SplitPixels::letGo(uint64_t key) {
  kept_[key / 64] &= ~(uint64_t{1} << (key % 64));
  freeSlots_.push_back(slotOf_.erase(key));
}

void SplitPixels::writeAverage(uint32_t column, uint32_t row, const uint8_t* pixels, uint8_t* out) {
  const uint32_t firstColumn = x_.firstSourceOf(column);
  const uint32_t width = x_.endSourceOf(column) - firstColumn;
  const uint32_t firstRow = y_.firstSourceOf(row);
  const uint32_t height = y_.endSourceOf(row) - firstRow;
  // Each source pixel weighs the share of the target pixel it covers.
  for (uint32_t s = 0; s < width; ++s) {
    columnWeights_[s] = static_cast<float>(x_.coverage(firstColumn + s, firstColumn + s + 1, column)) /
                        static_cast<float>(x_.source);
  }
  // Premultiplied in 255ths.
  float sums[4] = {};
  for (uint32_t t = 0; t < height; ++t) {
    const float rowWeight =
        static_cast<float>(y_.coverage(firstRow + t, firstRow + t + 1, row)) / static_cast<float>(y_.source);
    const uint8_t* pixel = pixels + t * rowBytes();
    float rowSums[4] = {};
    for (uint32_t s = 0; s < width; ++s, pixel += 4) {
      const float alpha = columnWeights_[s] * pixel[3];
      for (int c = 0; c < 3; ++c) rowSums[c] += alpha * pixel[c];
      // Scaled by 255 to match the colours, which are alpha times colour. Half a pixel of opaque
      // 200 sums to 25500, giving colour 100 and alpha 128 after rounding.
      rowSums[3] += alpha * 255.0f;
    }
    for (int c = 0; c < 4; ++c) sums[c] += rowWeight * rowSums[c];
  }
  for (int c = 0; c < 4; ++c) out[c] = static_cast<uint8_t>(std::min(255.0f, sums[c] / 255.0f + 0.5f));
}
