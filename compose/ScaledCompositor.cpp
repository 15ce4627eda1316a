/*
 * Composes frames directly at the target size, on a canvas whose premultiplied pixels are averages
 * of the source pixels under them. Drawing decodes a frame, splits the target pixels where an
 * average alone would lose detail, sums the rows down and then across, lays the averages over the
 * canvas, and paints the split pixels last. An opaque frame that covers the canvas is scaled by
 * libwebp instead. While a full-size canvas exists, frames are drawn there and the area they
 * change is averaged from it.
 */
#include "compose/ScaledCompositor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

#include "compose/AreaSums.h"
#include "compose/BlendRows.h"
#include "log/PerThread.h"
#include "pixels/AlphaChanges.h"
#include "pixels/Bitstream.h"
#include "pixels/PixelRows.h"
#include "pixels/YuvaPlanes.h"

namespace {

SplitPixels::Rect rectOf(const Frame& frame) { return {frame.x, frame.y, frame.width, frame.height}; }

}  // namespace

// Divided by the common divisor, the row weights of one target row add up to at most the reduced
// source height. Held to 65535, each weight fits 16 bits, and a column's largest sum, 255 * 255 *
// 65535 = 4261413375, still fits the 32-bit accumulators in add().
bool ScaledCompositor::scalesHeight(uint32_t sourceHeight, uint32_t height) {
  return height >= 1 && sourceHeight / std::gcd(sourceHeight, height) <= UINT16_MAX;
}

std::unique_ptr<ScaledCompositor> ScaledCompositor::create(uint32_t sourceWidth, uint32_t sourceHeight,
                                                           uint32_t width, uint32_t height) {
  // Only shrinking is accepted: a source pixel then reaches at most two target pixels along each
  // axis, which add() and sumAcrossIn() rely on.
  if (width == 0 || width > sourceWidth || height > sourceHeight || !scalesHeight(sourceHeight, height)) {
    return nullptr;
  }
  PageBuffer canvas = PageBuffer::allocate(size_t{width} * height * 4);
  if (!canvas) return nullptr;
  return std::unique_ptr<ScaledCompositor>(new ScaledCompositor(
      ScaleAxis{sourceWidth, width}, ScaleAxis{sourceHeight, height}, std::move(canvas)));
}

// The thread's canvases share these buffers, so their contents hold only within one draw or
// disposal; applyRow() and sumAcross() read what add() has just put there.
ScaledCompositor::FrameWork& ScaledCompositor::frameWork() {
  // Per thread, not per decoder: a decoder between frames holds none of it.
  return perThread<FrameWork>();
}

// Coverage is counted in units where a source pixel is as long as the target size and a target
// pixel as long as the source size; the steps reduce both. From 6 columns to 4, a source column of
// 4 units in a target column of 6 becomes 2 in 3. The largest sum for a target pixel is 255 * 255
// times both reduced source sizes: 400 x 400 to 100 x 100 gives 65025 * 16 and fits 32 bits, while
// 1000 x 1000 to 333 x 333 gives 65025 * 1000000 and needs 64.
ScaledCompositor::ScaledCompositor(ScaleAxis x, ScaleAxis y, PageBuffer canvas)
    : x_(x),
      y_(y),
      xStep_(std::gcd(x.source, x.target)),
      yStep_(std::gcd(y.source, y.target)),
      columnSpan_(x.source % x.target == 0 ? x.source / x.target : 0),
      narrowSums_(255 * 255 * uint64_t{x.source / xStep_} * (y.source / yStep_) <= UINT32_MAX),
      canvas_(std::move(canvas)),
      split_(x, y) {
  split_.limitKept(keptBytesLimit() / (split_.blockBytes() + SlotTable::kBytesPerKey));
}

// Such a frame leaves nothing of what was on the canvas, whatever its blend flag says, so no
// earlier pixels have to be averaged in.
bool ScaledCompositor::scaledByLibwebp(const Frame& frame, uint32_t sourceWidth, uint32_t sourceHeight) {
  return !frame.hasAlpha && frame.x == 0 && frame.y == 0 && frame.width == sourceWidth &&
         frame.height == sourceHeight;
}

bool ScaledCompositor::keepsTooMuch() const { return full_ == nullptr && split_.overflowed(); }

size_t ScaledCompositor::keptBytesLimit() const { return size_t{x_.source} * y_.source * 4 / 2; }

// The new canvas is made before anything else is touched, so a failure changes nothing. Split
// pixels are dropped because target pixels are averaged from the full-size canvas from now on, and
// opaque_ because draws that go through full_ do not keep it up to date.
FrameCanvas* ScaledCompositor::composeAtFullSize() {
  std::unique_ptr<Compositor> full = Compositor::create(x_.source, y_.source);
  if (full == nullptr) return nullptr;
  full_ = std::move(full);
  split_.clear();
  opaque_ = false;
  return full_.get();
}

void ScaledCompositor::composeAtTargetSize() { full_.reset(); }

void ScaledCompositor::averageFullSize(const Area& area) {
  if (area.empty()) return;
  // The source pixels that reach the area's target pixels, replacing what
  // they held: every pixel of the area is covered whole.
  Frame span;
  // The span grows to whole source pixels and may reach past the area, so add() gets the area as
  // its clip. From 5 columns to 2, target column 0 needs source columns 0 to 2, and column 2 also
  // reaches target column 1.
  span.x = x_.firstSourceOf(area.x);
  span.y = y_.firstSourceOf(area.y);
  span.width = x_.endSourceOf(area.x + area.width - 1) - span.x;
  span.height = y_.endSourceOf(area.y + area.height - 1) - span.y;
  FrameRows rows{span.width, full_->canvas() + span.y * full_->stride() + size_t{span.x} * 4, {}};
  rows.rgbaStride = full_->stride();
  add(span, rows, Mode::Replace, area);
}

bool ScaledCompositor::draw(const Frame& frame, const Frame* previous, bool inPlace) {
  canvas_.populate();
  if (full_ != nullptr) {
    const bool drawn = full_->draw(frame, previous, inPlace);
    // This runs even when the draw failed, since that may have cleared or partly overwritten the
    // rectangle.
    averageFullSize(areaOf(frame));
    return drawn;
  }
  if (scaledByLibwebp(frame, x_.source, y_.source)) {
    // It writes every pixel; one that fails part-way leaves nothing of itself.
    const TargetSize target{0, 0, x_.source, y_.source, x_.target, y_.target};
    // This canvas is premultiplied and the decoder writes straight alpha, but for a frame without
    // alpha the two are the same bytes.
    if (decodeRgbaInto(frame.bytes, frame.size, canvas_.get(), stride(), stride() * y_.target,
                       PixelLayout::Rgba, &target)) {
      split_.clear();
      opaque_ = true;
      return true;
    }
    clear();
    return false;
  }
  // At full size a key frame finds the canvas transparent; here what the
  // averaging left at rectangle edges is cleared too, so that composing from
  // a key frame and playing up to it agree.
  if (frame.keyFrame) clear();
  // A lossy frame stays in planes: its rows are summed as luma and chroma, and applyRow() converts
  // them to RGB once per target pixel.
  if (frame.lossy) {
    uint8_t* bytes = threadScratch().reserve(YuvaPlanes::bytesFor(frame.width, frame.height, frame.hasAlpha));
    if (bytes == nullptr) return false;
    const YuvaPlanes planes = YuvaPlanes::over(bytes, frame.width, frame.height, frame.hasAlpha);
    if (!decodeYuvaInto(frame.bytes, frame.size, planes)) return false;
    drawDecoded(frame, previous, FrameRows{frame.width, nullptr, planes});
    return true;
  }
  // Straight: it is premultiplied while it is summed.
  const uint8_t* scratch = decodeAside(frame);
  if (scratch == nullptr) return false;
  drawDecoded(frame, previous, FrameRows{frame.width, scratch, {}});
  return true;
}

void ScaledCompositor::drawDecoded(const Frame& frame, const Frame* previous, const FrameRows& pixels) {
  const SplitPixels::Rect rect = rectOf(frame);
  // Over an opaque canvas, what blends or has no alpha leaves every target
  // pixel opaque, split or not.
  const bool keepsOpaque = frame.blend || !frame.hasAlpha;
  if (!(opaque_ && keepsOpaque)) {
    // Splitting comes first, while the canvas still holds its pixels from before this frame; add()
    // changes them.
    split_.split(rect, canvas_.get(), keepsOpaque);
    if (frame.hasAlpha) splitWhereAlphaChanges(frame, pixels);
  }
  // For a key frame both modes give the same result, because draw() has just cleared the canvas
  // beneath it.
  add(frame, pixels, frame.blend ? Mode::Blend : Mode::Replace, whole());
  if (!split_.empty()) {
    // As at full size: a key frame, and a frame that blends where the frame
    // before was disposed to the background, are copied.
    const bool previousCleared = previous != nullptr && previous->disposeToBackground;
    const SplitPixels::Rect cleared = previousCleared ? rectOf(*previous) : SplitPixels::Rect{0, 0, 0, 0};
    const bool replaces = !frame.blend || frame.keyFrame || !frame.hasAlpha;
    // The callback gets runs of source pixels in canvas coordinates and moves them into the
    // frame's own; its answer says whether it changed the run.
    split_.paint(rect, canvas_.get(), replaces, [&](uint32_t s, uint32_t t, uint32_t count, uint8_t* rgba) {
      const uint32_t row = t - frame.y;
      if (!frame.blend || frame.keyFrame) {
        pixels.straightRun(s - frame.x, row, count, rgba);
        return true;
      }
      bool changed = false;
      for (uint32_t column = s - frame.x; column < s - frame.x + count; ++column, rgba += 4) {
        const bool blends = !cleared.contains(frame.x + column, t);
        // Blending leaves the canvas as it is under a transparent pixel:
        // the pixels a frame left unchanged, mostly.
        if (blends && pixels.alphaAt(column, row) == 0) continue;
        uint8_t source[4];
        pixels.straightRun(column, row, 1, source);
        if (blends) {
          blendPixelOver(source, rgba);
        } else {
          std::memcpy(rgba, source, 4);
        }
        changed = true;
      }
      return changed;
    });
  }
  // This can only keep the flag or drop it: a frame with alpha that does not blend drops it. The
  // whole-canvas decode in draw() is what sets it.
  opaque_ = opaque_ && keepsOpaque;
}

void ScaledCompositor::FrameRows::addRow(uint32_t row, uint16_t weight, uint32_t* sums) const {
  if (rgba != nullptr) {
    addPremultipliedRowSums(rgba + row * rgbaStride, width, weight, sums);
    return;
  }
  const size_t luma = size_t{row} * width;
  // One chroma row serves two luma rows: rows 4 and 5 both read chroma row 2.
  const size_t chroma = size_t{row / 2} * planes.chromaWidth();
  addPremultipliedYuvaRowSums(planes.y + luma, planes.u + chroma, planes.v + chroma,
                              planes.alpha == nullptr ? nullptr : planes.alpha + luma, width, weight, sums);
}

uint8_t ScaledCompositor::FrameRows::alphaAt(uint32_t column, uint32_t row) const {
  const uint8_t* alpha = alphaRow(row);
  return alpha == nullptr ? 255 : alpha[column * alphaStep()];
}

const uint8_t* ScaledCompositor::FrameRows::alphaRow(uint32_t row) const {
  if (rgba != nullptr) return rgba + row * rgbaStride + 3;
  return planes.alpha == nullptr ? nullptr : planes.alpha + size_t{row} * width;
}

// Goes through the target rows the frame reaches and keeps the target pixels within which its
// alpha varies. For each target row, alphaLow and alphaHigh take every source column's least and
// greatest alpha over the frame's rows there; where the two are equal, the column does not vary
// downwards.
void ScaledCompositor::splitWhereAlphaChanges(const Frame& frame, const FrameRows& pixels) {
  FrameWork& work = frameWork();
  if (pixels.alphaRow(0) == nullptr) return;
  const size_t step = pixels.alphaStep();
  const size_t rowStride = pixels.rgba != nullptr ? pixels.rgbaStride : step * frame.width;
  work.alphaLow.resize(frame.width);
  work.alphaHigh.resize(frame.width);
  const uint8_t* low = work.alphaLow.data();
  const uint8_t* high = work.alphaHigh.data();
  const uint32_t bottom = frame.y + frame.height;
  for (uint32_t row = y_.targetOf(frame.y); row <= y_.lastTargetBefore(bottom); ++row) {
    const uint32_t top = std::max(y_.firstSourceOf(row), frame.y);
    const uint32_t end = std::min(y_.endSourceOf(row), bottom);
    alphaRangeOfRows(pixels.alphaRow(top - frame.y), step, rowStride, end - top, frame.width,
                     work.alphaLow.data(), work.alphaHigh.data());
    for (size_t i = nextAlphaChange(low, high, 0, frame.width); i < frame.width;
         i = nextAlphaChange(low, high, i + 1, frame.width)) {
      const uint32_t s = frame.x + static_cast<uint32_t>(i);
      // Down source column s: every target column it reaches.
      if (low[i] != high[i]) {
        for (uint32_t column = x_.targetOf(s); column <= x_.lastTargetBefore(s + 1); ++column) {
          split_.keep(column, row, canvas_.get(), frame.blend);
        }
      }
      // From s to s + 1: the target column that holds both, unless their
      // boundary is one of the target grid's.
      if (i + 1 < frame.width && low[i] != low[i + 1] && uint64_t{s + 1} * x_.target % x_.source != 0) {
        // From 6 columns to 4, the boundary at 3 gives 3 * 4 % 6 = 0 and lies on the target grid,
        // while the one at 2 gives 8 % 6 = 2 and falls inside target column 1, which is kept.
        split_.keep(x_.targetOf(s + 1), row, canvas_.get(), frame.blend);
      }
    }
  }
}

void ScaledCompositor::FrameRows::straightRun(uint32_t column, uint32_t row, uint32_t count,
                                              uint8_t* out) const {
  if (rgba != nullptr) {
    std::memcpy(out, rgba + row * rgbaStride + size_t{column} * 4, size_t{count} * 4);
    return;
  }
  yuvaRunToRgba(planes, column, row, count, out);
}

void ScaledCompositor::add(const Frame& frame, const FrameRows& pixels, Mode mode, const Area& clip) {
  FrameWork& work = frameWork();
  const uint32_t left = frame.x;
  const uint32_t right = frame.x + frame.width;
  const uint32_t top = frame.y;
  const uint32_t bottom = frame.y + frame.height;
  const uint32_t firstColumn = x_.targetOf(left);
  const uint32_t columns = x_.lastTargetBefore(right) - firstColumn + 1;

  // A whole ratio puts each source column in one target column, so this table is needed only for
  // other ratios. Targets are stored relative to firstColumn, with the weight there and the weight
  // in the next column. From 5 columns to 2, source column 2 spans units 4 to 6 across the target
  // boundary at 5, so its weights are 1 and 1.
  if (columnSpan_ == 0) {
    work.columnTarget.resize(frame.width);
    work.columnWeights.resize(size_t{frame.width} * 2);
    for (uint32_t i = 0; i < frame.width; ++i) {
      const uint32_t s = left + i;
      const uint32_t t = x_.targetOf(s);
      const uint64_t inFirst = x_.coverage(s, s + 1, t);
      work.columnTarget[i] = t - firstColumn;
      work.columnWeights[2 * i] = static_cast<uint32_t>(inFirst / xStep_);
      work.columnWeights[2 * i + 1] = static_cast<uint32_t>((x_.target - inFirst) / xStep_);
    }
  }
  // Left in unreduced units, unlike the weights, because uncoveredShare() compares it with the
  // full source sizes.
  work.columnCoverage.resize(columns);
  for (uint32_t c = 0; c < columns; ++c) work.columnCoverage[c] = x_.coverage(left, right, firstColumn + c);

  // Source rows are summed down into the two target rows they may reach,
  // premultiplied in 255ths, then each finished target row across: the
  // per-pixel work is one premultiplying weighted add.
  const size_t rowValues = size_t{frame.width} * 4;
  work.rowAccumulators.assign(rowValues * 2, 0);
  uint32_t* current = work.rowAccumulators.data();
  uint32_t* next = current + rowValues;
  work.rowSums.resize((size_t{columns} + 1) * 4);

  // The open row is the one `current` sums for, and `next` collects what spills into the row
  // below. From 5 rows to 2, source rows 0 and 1 add weight 2 each to row 0, and source row 2 adds
  // 1 there and 1 to row 1, so row 0 gets 5 in all.
  uint32_t openRow = y_.targetOf(top);
  for (uint32_t s = top; s < bottom; ++s) {
    const uint32_t row = y_.targetOf(s);
    if (row != openRow) {
      applyRow(openRow, frame, current, pixels, mode, clip);
      // The spill becomes the start of the new row, and the buffer just applied is emptied;
      // otherwise its old sums would be counted again.
      std::swap(current, next);
      std::fill(next, next + rowValues, 0);
      openRow = row;
    }
    const uint64_t inFirstRow = y_.coverage(s, s + 1, row);
    pixels.addRow(s - top, static_cast<uint16_t>(inFirstRow / yStep_), current);
    if (inFirstRow < y_.target) {
      pixels.addRow(s - top, static_cast<uint16_t>((y_.target - inFirstRow) / yStep_), next);
    }
  }
  applyRow(openRow, frame, current, pixels, mode, clip);
  // When the frame ends in a source row that straddles two target rows, the spill has not had its
  // turn as the open row and is applied here.
  if (y_.lastTargetBefore(bottom) > openRow) applyRow(openRow + 1, frame, next, pixels, mode, clip);
}

void ScaledCompositor::sumAcross(const Frame& frame, const uint32_t* down, uint32_t columns) {
  if (narrowSums_) {
    sumAcrossIn<uint32_t>(frame, down, columns);
  } else {
    sumAcrossIn<uint64_t>(frame, down, columns);
  }
}

// Turns one row of down sums into averages from 0 to 255 over the whole target pixel, so where the
// frame covers a pixel in part, colour and alpha shrink in proportion. At 4 x 4 source pixels to
// one, an opaque 200 sums to 200 * 255 * 16 = 816000, and dividing by 255 * 16 gives 200 back.
template <typename Sum>
void ScaledCompositor::sumAcrossIn(const Frame& frame, const uint32_t* down, uint32_t columns) {
  FrameWork& work = frameWork();
  // The sums are in 255ths.
  const float perArea = static_cast<float>(
      1.0 / (255.0 * static_cast<double>(x_.source / xStep_) * static_cast<double>(y_.source / yStep_)));
  float* out = work.rowSums.data();
  Sum sums[4 * 2] = {};
  if (columnSpan_ != 0) {
    // Whole source columns per target column, each of weight one.
    const uint32_t firstColumn = x_.targetOf(frame.x);
    const uint32_t right = frame.x + frame.width;
    for (uint32_t c = 0; c < columns; ++c, out += 4) {
      // The outer target columns are cut to the frame. With 4 source columns to one and a frame
      // over columns 6 to 10, target column 1 sums 6 and 7, and target column 2 sums 8 to 10.
      const uint32_t begin = std::max(frame.x, (firstColumn + c) * columnSpan_);
      const uint32_t end = std::min(right, (firstColumn + c + 1) * columnSpan_);
      std::fill(sums, sums + 4, 0);
      for (const uint32_t* in = down + size_t{begin - frame.x} * 4; in < down + size_t{end - frame.x} * 4;
           in += 4) {
        for (int k = 0; k < 4; ++k) sums[k] += in[k];
      }
      for (int k = 0; k < 4; ++k) out[k] = static_cast<float>(sums[k]) * perArea;
    }
    return;
  }
  // Each source column adds to its target column and the next; a target
  // column is finished once the source columns move past it.
  uint32_t open = 0;
  const uint32_t* in = down;
  for (uint32_t i = 0; i < frame.width; ++i, in += 4) {
    if (work.columnTarget[i] != open) {
      for (int k = 0; k < 4; ++k) {
        out[size_t{open} * 4 + k] = static_cast<float>(sums[k]) * perArea;
        sums[k] = sums[4 + k];
        sums[4 + k] = 0;
      }
      open = work.columnTarget[i];
    }
    const Sum first = work.columnWeights[2 * i];
    const Sum second = work.columnWeights[2 * i + 1];
    for (int k = 0; k < 4; ++k) {
      sums[k] += first * in[k];
      sums[4 + k] += second * in[k];
    }
  }
  for (int k = 0; k < 4; ++k) {
    out[size_t{open} * 4 + k] = static_cast<float>(sums[k]) * perArea;
    // The last source column may spill into one more target column. When it does not, the carry is
    // zero and add() has counted no such column.
    if (open + 1 < columns) out[size_t{open + 1} * 4 + k] = static_cast<float>(sums[4 + k]) * perArea;
  }
}

namespace {

// Writes average + beneath * pixel over `count` channel values, rounded.
// Each value is computed alone: in premultiplied pixels no colour exceeds
// its alpha, and every step here is monotonic, so neither does the result.
// Nothing is negative, so adding a half and truncating rounds. Sixteen
// values at a time so that the compiler makes vector code of it.
void composeRow(const float* __restrict average, const float* __restrict beneath, uint8_t* __restrict pixels,
                size_t count) {
  constexpr size_t kBlock = 16;
  const auto compose = [&](size_t i) {
    // An average of 100 over a pixel of 51 that half shows through gives 100 + 25.5 + 0.5, stored
    // as 126. The cap keeps a larger sum within a byte.
    const float value = average[i] + beneath[i] * static_cast<float>(pixels[i]) + 0.5f;
    pixels[i] = static_cast<uint8_t>(static_cast<int32_t>(value < 255.0f ? value : 255.0f));
  };
  size_t i = 0;
  for (; i + kBlock <= count; i += kBlock) {
    for (size_t k = 0; k < kBlock; ++k) compose(i + k);
  }
  for (; i < count; ++i) compose(i);
}

}  // namespace

// From 400 x 400 to 100 x 100 a whole target pixel is 160000 units. A frame over half its width
// and all its height covers 200 * 400 = 80000 and leaves 0.5. Full cover answers an exact zero, so
// nothing of the old pixel remains.
float ScaledCompositor::uncoveredShare(uint64_t covered) const {
  const uint64_t wholePixel = uint64_t{x_.source} * y_.source;
  if (covered >= wholePixel) return 0.0f;
  return static_cast<float>(static_cast<double>(wholePixel - covered) / static_cast<double>(wholePixel));
}

// What stays of the pixel beneath depends on the mode: blending keeps one minus the average alpha,
// replacing keeps just the part outside the frame. An opaque 200 that replaces half of a target
// pixel holding 100 averages to 100 and keeps 0.5 * 100, which makes 150.
void ScaledCompositor::applyRow(uint32_t row, const Frame& frame, const uint32_t* down,
                                const FrameRows& pixels, Mode mode, const Area& clip) {
  // The subtraction is unsigned, so it must come after the test that row is not above the clip.
  if (row < clip.y || row - clip.y >= clip.height) return;
  FrameWork& work = frameWork();
  const size_t columns = work.columnCoverage.size();
  sumAcross(frame, down, static_cast<uint32_t>(columns));
  if (pixels.rgba == nullptr) premultipliedYuvToRgb(work.rowSums.data(), columns);
  const uint64_t rowCoverage = y_.coverage(frame.y, frame.y + frame.height, row);
  work.beneath.resize(columns * 4);
  for (size_t c = 0; c < columns; ++c) {
    const float share = mode == Mode::Blend ? std::max(0.0f, 1.0f - work.rowSums[c * 4 + 3] * (1.0f / 255.0f))
                                            : uncoveredShare(work.columnCoverage[c] * rowCoverage);
    std::fill_n(work.beneath.begin() + static_cast<ptrdiff_t>(c * 4), 4, share);
  }
  const uint32_t firstColumn = x_.targetOf(frame.x);
  const uint32_t from = std::max(firstColumn, clip.x) - firstColumn;
  const uint32_t to =
      std::min<uint32_t>(firstColumn + static_cast<uint32_t>(columns), clip.x + clip.width) - firstColumn;
  if (from >= to) return;
  composeRow(work.rowSums.data() + size_t{from} * 4, work.beneath.data() + size_t{from} * 4,
             pixel(firstColumn + from, row), size_t{to - from} * 4);
}

void ScaledCompositor::dispose(const Frame& frame) {
  FrameWork& work = frameWork();
  if (!frame.disposeToBackground) return;
  if (full_ != nullptr) {
    full_->dispose(frame);
    averageFullSize(areaOf(frame));
    return;
  }
  const SplitPixels::Rect rect = rectOf(frame);
  // As in drawDecoded(), splitting comes before the averages change and painting after.
  split_.split(rect, canvas_.get(), false);
  const uint32_t right = frame.x + frame.width;
  const uint32_t bottom = frame.y + frame.height;
  const uint32_t firstColumn = x_.targetOf(frame.x);
  const size_t columns = x_.lastTargetBefore(right) - firstColumn + 1;
  // With zero averages, composeRow() just scales each pixel by its uncovered share: one wholly
  // inside the rectangle becomes 0, and one half inside keeps half.
  work.rowSums.assign(columns * 4, 0.0f);
  work.beneath.resize(columns * 4);
  for (uint32_t row = y_.targetOf(frame.y); row <= y_.lastTargetBefore(bottom); ++row) {
    const uint64_t rowCoverage = y_.coverage(frame.y, bottom, row);
    for (size_t c = 0; c < columns; ++c) {
      const float share =
          uncoveredShare(x_.coverage(frame.x, right, firstColumn + static_cast<uint32_t>(c)) * rowCoverage);
      std::fill_n(work.beneath.begin() + static_cast<ptrdiff_t>(c * 4), 4, share);
    }
    composeRow(work.rowSums.data(), work.beneath.data(), pixel(firstColumn, row), columns * 4);
  }
  split_.paint(rect, canvas_.get(), true, [](uint32_t, uint32_t, uint32_t count, uint8_t* rgba) {
    std::memset(rgba, 0, size_t{count} * 4);
    return true;
  });
  opaque_ = false;
}

// Everything that describes earlier frames is reset together, since split pixels or an opaque flag
// left behind would no longer match the emptied canvas.
void ScaledCompositor::clear() {
  std::memset(canvas_.get(), 0, stride() * y_.target);
  split_.clear();
  if (full_ != nullptr) full_->clear();
  opaque_ = false;
}

void ScaledCompositor::copyTo(uint8_t* dst, size_t capacity) const {
  const size_t rowBytes = stride();
  const uint8_t* row = canvas_.get();
  for (uint32_t y = 0; y < y_.target && capacity > 0; ++y, row += rowBytes, dst += rowBytes) {
    if (capacity >= rowBytes) {
      unpremultiplyRow(row, dst, x_.target);
      capacity -= rowBytes;
      continue;
    }
    // unpremultiplyRow() is given whole rows, more than the room left here, so the last part goes
    // through a buffer. With rows of 400 bytes and a capacity of 1000, two rows are written
    // directly and 200 bytes of the third are copied.
    std::vector<uint8_t> last(rowBytes);
    unpremultiplyRow(row, last.data(), x_.target);
    std::memcpy(dst, last.data(), capacity);
    capacity = 0;
  }
}

void ScaledCompositor::copyRows(uint8_t* rows, size_t rowStride, PixelLayout layout, const Area& area) const {
  if (area.empty()) return;
  const uint8_t* row = canvas_.get() + area.y * stride() + size_t{area.x} * 4;
  rows += area.y * rowStride + size_t{area.x} * 4;
  for (uint32_t y = 0; y < area.height; ++y, row += stride(), rows += rowStride) {
    if (layout == PixelLayout::PremultipliedRgba) {
      std::memcpy(rows, row, size_t{area.width} * 4);
      continue;
    }
    unpremultiplyRow(row, rows, area.width);
    // The row is in the cache just written.
    if (layout == PixelLayout::Bgra) swapRedAndBlue(rows, rows, area.width);
  }
}

Area ScaledCompositor::areaOf(const Frame& frame) const {
  if (frame.width == 0 || frame.height == 0) return {};
  // From 400 columns to 100, a frame over columns 6 to 10 touches target columns 1 and 2, so the
  // area starts at 1 and is 2 wide.
  const uint32_t left = x_.targetOf(frame.x);
  const uint32_t top = y_.targetOf(frame.y);
  return {left, top, x_.lastTargetBefore(frame.x + frame.width) + 1 - left,
          y_.lastTargetBefore(frame.y + frame.height) + 1 - top};
}

// Replays the table without any pixels, tracking opacity as drawing and disposing would change it,
// and resumes at held_.frames. Its conditions mirror those in draw() and drawDecoded() and have to
// change along with them.
size_t ScaledCompositor::bytesHeld(const Frame* frames, size_t count) const {
  size_t& largestScratch = held_.largestScratch;
  size_t& widestFrame = held_.widestFrame;
  // Pixels are kept only where an edge split them while the canvas was not
  // known to be opaque: which frames those are follows from the table alone.
  size_t& splitPixels = held_.splitPixels;
  bool& opaque = held_.opaque;
  for (; held_.frames < count; ++held_.frames) {
    const Frame& frame = frames[held_.frames];
    if (scaledByLibwebp(frame, x_.source, y_.source)) {
      opaque = true;
      continue;
    }
    largestScratch =
        std::max(largestScratch, frame.lossy ? YuvaPlanes::bytesFor(frame.width, frame.height, frame.hasAlpha)
                                             : size_t{frame.width} * frame.height * 4);
    widestFrame = std::max<size_t>(widestFrame, frame.width);
    const bool keepsOpaque = frame.blend || !frame.hasAlpha;
    if (frame.keyFrame) opaque = false;
    if (!(opaque && keepsOpaque)) {
      // A frame with alpha may split any target pixel it reaches.
      splitPixels += frame.hasAlpha
                         ? size_t{x_.lastTargetBefore(frame.x + frame.width) - x_.targetOf(frame.x) + 1} *
                               (y_.lastTargetBefore(frame.y + frame.height) - y_.targetOf(frame.y) + 1)
                         : split_.edgePixels(rectOf(frame));
    }
    opaque = opaque && keepsOpaque;
    if (frame.disposeToBackground) {
      splitPixels += split_.edgePixels(rectOf(frame));
      opaque = false;
    }
  }
  const size_t targetPixels = size_t{x_.target} * y_.target;
  // A target pixel split by several frames was counted each time, so the total is capped at the
  // number of target pixels.
  const size_t split = std::min(splitPixels, targetPixels);
  // Blocks and their table up to their limit, two bits a target pixel once
  // one is kept, and past the limit the full-size canvas.
  const size_t blocks = split * (split_.blockBytes() + SlotTable::kBytesPerKey);
  const size_t kept = split == 0 ? 0
                                 : std::min(blocks, keptBytesLimit()) + targetPixels / 4 + 16 +
                                       (blocks > keptBytesLimit() ? size_t{x_.source} * y_.source * 4 : 0);
  // Sums and weights per column, and alpha ranges per source column.
  const size_t perColumn = 2 * 4 * sizeof(uint32_t) + (columnSpan_ == 0 ? 3 * sizeof(uint32_t) : 0) + 2;
  // Counts rowSums and beneath, four floats a column each with one column to spare, and the 64-bit
  // coverage of each target column.
  const size_t sums = (size_t{x_.target} + 1) * 4 * 2 * sizeof(float) + size_t{x_.target} * sizeof(uint64_t);
  return stride() * y_.target + largestScratch + widestFrame * perColumn + sums + kept;
}
