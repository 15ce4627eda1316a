/*
 * Composes animation frames straight onto a canvas of reduced size, kept premultiplied, by
 * averaging the source area under each target pixel. draw lets libwebp scale an opaque full-size
 * frame; other frames are decoded into scratch memory, which add sums down into target rows and
 * applyRow sums across and composes over the canvas. Areas are counted in whole units, so the
 * weights are exact until the final division. add sets up the column tables that applyRow and
 * sumAcross read, so these depend on it having run for the same frame. dispose fades a frame's
 * rectangle out.
 */
#include "ScaledCompositor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

#include "AreaSums.h"
#include "PixelRows.h"
#include "RgbaDecode.h"
#include "YuvaPlanes.h"

// The axis is cut into source * target units: a source pixel is `target` units long and a target
// pixel `source` units. With 5 pixels scaled to 2, source pixel 2 spans units 4 to 6 and target
// pixel 0 spans 0 to 5, so they share 1.
uint64_t ScaledCompositor::Axis::coverage(uint32_t begin, uint32_t end, uint32_t t) const {
  const uint64_t from = std::max(uint64_t{begin} * target, uint64_t{t} * source);
  const uint64_t to = std::min(uint64_t{end} * target, (uint64_t{t} + 1) * source);
  return to > from ? to - from : 0;
}

// The row weights of one target row add up to this quotient. At 65535 or less, times 255 * 255 for
// colour and alpha, the sum stays within the 32 bits of an accumulator.
bool ScaledCompositor::scalesHeight(uint32_t sourceHeight, uint32_t height) {
  return height >= 1 && sourceHeight / std::gcd(sourceHeight, height) <= UINT16_MAX;
}

std::unique_ptr<ScaledCompositor> ScaledCompositor::create(uint32_t sourceWidth, uint32_t sourceHeight,
                                                           uint32_t width, uint32_t height) {
  // Enlarging is refused because the summing relies on a source pixel reaching at most two target
  // pixels.
  if (width == 0 || width > sourceWidth || height > sourceHeight || !scalesHeight(sourceHeight, height)) {
    return nullptr;
  }
  PageBuffer canvas = PageBuffer::allocate(size_t{width} * height * 4);
  if (!canvas) return nullptr;
  return std::unique_ptr<ScaledCompositor>(
      new ScaledCompositor(Axis{sourceWidth, width}, Axis{sourceHeight, height}, std::move(canvas)));
}

// columnSpan_ is the whole number of source columns per target column, or 0 when the ratio is
// fractional: 1000 to 250 gives 4, 1000 to 300 gives 0. narrowSums_ tells whether the largest
// possible sum of a target pixel fits 32 bits.
ScaledCompositor::ScaledCompositor(Axis x, Axis y, PageBuffer canvas)
    : x_(x),
      y_(y),
      xStep_(std::gcd(x.source, x.target)),
      yStep_(std::gcd(y.source, y.target)),
      columnSpan_(x.source % x.target == 0 ? x.source / x.target : 0),
      narrowSums_(255 * 255 * uint64_t{x.source / xStep_} * (y.source / yStep_) <= UINT32_MAX),
      canvas_(std::move(canvas)) {}

// Such a frame hides the whole canvas, so nothing beneath it and no partly covered edge has to be
// mixed in.
bool ScaledCompositor::scaledByLibwebp(const AnimationFrame& frame, uint32_t sourceWidth,
                                       uint32_t sourceHeight) {
  return !frame.hasAlpha && frame.x == 0 && frame.y == 0 && frame.width == sourceWidth &&
         frame.height == sourceHeight;
}

bool ScaledCompositor::draw(const AnimationFrame& frame, const AnimationFrame*, bool) {
  if (scaledByLibwebp(frame, x_.source, y_.source)) {
    // It writes every pixel; one that fails part-way leaves nothing of itself.
    const TargetSize target{0, 0, x_.source, y_.source, x_.target, y_.target};
    // Straight RGBA suits the premultiplied canvas here: for opaque pixels both forms are the
    // same.
    if (decodeRgbaInto(frame.bytes, frame.size, canvas_.get(), stride(), stride() * y_.target, PixelLayout::Rgba,
                       &target)) {
      return true;
    }
    clear();
    return false;
  }
  // At full size a key frame finds the canvas transparent; here what the
  // averaging left at rectangle edges is cleared too, so that composing from
  // a key frame and playing up to it agree.
  if (frame.keyFrame) clear();
  const Mode mode = frame.blend ? Mode::Blend : Mode::Replace;
  // Lossy frames are summed as YUV, so that applyRow converts just the averaged target pixels to
  // RGB. A failed decode returns before add and leaves the canvas as it was, or cleared for a key
  // frame.
  if (frame.lossy) {
    uint8_t* bytes = scratch_.reserve(YuvaPlanes::bytesFor(frame.width, frame.height, frame.hasAlpha));
    if (bytes == nullptr) return false;
    const YuvaPlanes planes = YuvaPlanes::over(bytes, frame.width, frame.height, frame.hasAlpha);
    if (!decodeYuvaInto(frame.bytes, frame.size, planes)) return false;
    add(frame, FrameRows{frame.width, nullptr, planes}, mode);
    return true;
  }
  // Straight: it is premultiplied while it is summed.
  const uint8_t* scratch = decodeAside(frame, scratch_);
  if (scratch == nullptr) return false;
  add(frame, FrameRows{frame.width, scratch, {}}, mode);
  return true;
}

void ScaledCompositor::FrameRows::addRow(uint32_t row, uint16_t weight, uint32_t* sums) const {
  if (rgba != nullptr) {
    addPremultipliedRowSums(rgba + size_t{row} * width * 4, width, weight, sums);
    return;
  }
  const size_t luma = size_t{row} * width;
  // Two luma rows share one chroma row: rows 6 and 7 both read chroma row 3.
  const size_t chroma = size_t{row / 2} * planes.chromaWidth();
  addPremultipliedYuvaRowSums(planes.y + luma, planes.u + chroma, planes.v + chroma,
                              planes.alpha == nullptr ? nullptr : planes.alpha + luma, width, weight, sums);
}

void ScaledCompositor::add(const AnimationFrame& frame, const FrameRows& pixels, Mode mode) {
  const uint32_t left = frame.x;
  const uint32_t right = frame.x + frame.width;
  const uint32_t top = frame.y;
  const uint32_t bottom = frame.y + frame.height;
  const uint32_t firstColumn = x_.targetOf(left);
  const uint32_t columns = x_.lastTargetBefore(right) - firstColumn + 1;

  if (columnSpan_ == 0) {
    columnTarget_.resize(frame.width);
    columnWeights_.resize(size_t{frame.width} * 2);
    for (uint32_t i = 0; i < frame.width; ++i) {
      const uint32_t s = left + i;
      const uint32_t t = x_.targetOf(s);
      // Dividing by the common step shrinks the weights without loss. With 6 columns scaled to 4
      // the step is 2: column 1 shares 2 of its 4 units with target 0, which gives weights 1 and
      // 1, while column 0 gets 2 and 0.
      const uint64_t inFirst = x_.coverage(s, s + 1, t);
      columnTarget_[i] = t - firstColumn;
      columnWeights_[2 * i] = static_cast<uint32_t>(inFirst / xStep_);
      columnWeights_[2 * i + 1] = static_cast<uint32_t>((x_.target - inFirst) / xStep_);
    }
  }
  columnCoverage_.resize(columns);
  // Columns at the frame's edges may be covered in part; applyRow multiplies this by the row's
  // coverage to get the covered area, and takes its column count from this table.
  for (uint32_t c = 0; c < columns; ++c) columnCoverage_[c] = x_.coverage(left, right, firstColumn + c);

  // Source rows are summed down into the two target rows they may reach,
  // premultiplied in 255ths, then each finished target row across: the
  // per-pixel work is one premultiplying weighted add.
  const size_t rowValues = size_t{frame.width} * 4;
  rowAccumulators_.assign(rowValues * 2, 0);
  uint32_t* current = rowAccumulators_.data();
  uint32_t* next = current + rowValues;
  rowSums_.resize((size_t{columns} + 1) * 4);

  uint32_t openRow = y_.targetOf(top);
  for (uint32_t s = top; s < bottom; ++s) {
    const uint32_t row = y_.targetOf(s);
    // Source rows have moved past the open target row, so it is complete. What already spilled
    // into the following row becomes the current sum, and the other accumulator must be zeroed
    // before it is reused.
    if (row != openRow) {
      applyRow(openRow, frame, current, pixels, mode);
      std::swap(current, next);
      std::fill(next, next + rowValues, 0);
      openRow = row;
    }
    const uint64_t inFirstRow = y_.coverage(s, s + 1, row);
    // The weight fits 16 bits: it is at most the target height over the step, which cannot exceed
    // the quotient that scalesHeight limits.
    pixels.addRow(s - top, static_cast<uint16_t>(inFirstRow / yStep_), current);
    if (inFirstRow < y_.target) {
      pixels.addRow(s - top, static_cast<uint16_t>((y_.target - inFirstRow) / yStep_), next);
    }
  }
  // The loop applies a row when the next one starts, so the last is still open here. One more
  // follows if the frame's bottom source row reaches across a target edge.
  applyRow(openRow, frame, current, pixels, mode);
  if (y_.lastTargetBefore(bottom) > openRow) applyRow(openRow + 1, frame, next, pixels, mode);
}

void ScaledCompositor::sumAcross(const AnimationFrame& frame, const uint32_t* down, uint32_t columns) {
  if (narrowSums_) {
    sumAcrossIn<uint32_t>(frame, down, columns);
  } else {
    sumAcrossIn<uint64_t>(frame, down, columns);
  }
}

// perArea scales a fully covered opaque white pixel to exactly 255 in principle. Area outside the
// frame adds nothing to the sum but still counts in the divisor, so edge pixels come out
// proportionally weaker.
template <typename Sum>
void ScaledCompositor::sumAcrossIn(const AnimationFrame& frame, const uint32_t* down, uint32_t columns) {
  // The sums are in 255ths.
  const float perArea = static_cast<float>(
      1.0 / (255.0 * static_cast<double>(x_.source / xStep_) * static_cast<double>(y_.source / yStep_)));
  float* out = rowSums_.data();
  Sum sums[4 * 2] = {};
  if (columnSpan_ != 0) {
    // Whole source columns per target column, each of weight one.
    const uint32_t firstColumn = x_.targetOf(frame.x);
    const uint32_t right = frame.x + frame.width;
    for (uint32_t c = 0; c < columns; ++c, out += 4) {
      // The span is clamped to the frame. With span 4 and a frame over columns 6 to 10, the first
      // target column sums 6 and 7, the second 8 to 10.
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
    // The first four sums belong to the open target column and the last four to its right
    // neighbour, so moving on by one shifts them down.
    if (columnTarget_[i] != open) {
      for (int k = 0; k < 4; ++k) {
        out[size_t{open} * 4 + k] = static_cast<float>(sums[k]) * perArea;
        sums[k] = sums[4 + k];
        sums[4 + k] = 0;
      }
      open = columnTarget_[i];
    }
    const Sum first = columnWeights_[2 * i];
    const Sum second = columnWeights_[2 * i + 1];
    for (int k = 0; k < 4; ++k) {
      sums[k] += first * in[k];
      sums[4 + k] += second * in[k];
    }
  }
  for (int k = 0; k < 4; ++k) {
    out[size_t{open} * 4 + k] = static_cast<float>(sums[k]) * perArea;
    // Without a further column the spilled sums are zero, since the frame then ends within the
    // open one.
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
    const float value = average[i] + beneath[i] * static_cast<float>(pixels[i]) + 0.5f;
    // The clamp catches float sums that land just above 255, which would wrap to a dark value in a
    // byte.
    pixels[i] = static_cast<uint8_t>(static_cast<int32_t>(value < 255.0f ? value : 255.0f));
  };
  size_t i = 0;
  for (; i + kBlock <= count; i += kBlock) {
    for (size_t k = 0; k < kBlock; ++k) compose(i + k);
  }
  for (; i < count; ++i) compose(i);
}

}  // namespace

// `covered` is in units of which a target pixel has source width * source height. With a 5 by 5
// source, 10 covered units of 25 leave 0.6; full coverage gives exactly 0.
float ScaledCompositor::uncoveredShare(uint64_t covered) const {
  const uint64_t wholePixel = uint64_t{x_.source} * y_.source;
  if (covered >= wholePixel) return 0.0f;
  return static_cast<float>(static_cast<double>(wholePixel - covered) / static_cast<double>(wholePixel));
}

// Blend keeps what the averaged alpha lets through, Replace what the frame's rectangle does not
// cover. Where an opaque frame covers 40% of a pixel, alpha averages 102 and both keep 0.6 of the
// canvas; where the frame is transparent there, Blend keeps all and Replace still 0.6.
void ScaledCompositor::applyRow(uint32_t row, const AnimationFrame& frame, const uint32_t* down,
                                const FrameRows& pixels, Mode mode) {
  const size_t columns = columnCoverage_.size();
  sumAcross(frame, down, static_cast<uint32_t>(columns));
  if (pixels.rgba == nullptr) premultipliedYuvToRgb(rowSums_.data(), columns);
  const uint64_t rowCoverage = y_.coverage(frame.y, frame.y + frame.height, row);
  beneath_.resize(columns * 4);
  for (size_t c = 0; c < columns; ++c) {
    const float share = mode == Mode::Blend ? std::max(0.0f, 1.0f - rowSums_[c * 4 + 3] * (1.0f / 255.0f))
                                            : uncoveredShare(columnCoverage_[c] * rowCoverage);
    std::fill_n(beneath_.begin() + static_cast<ptrdiff_t>(c * 4), 4, share);
  }
  composeRow(rowSums_.data(), beneath_.data(), pixel(x_.targetOf(frame.x), row), columns * 4);
}

// Composes a zero average, so pixels wholly inside the rectangle become transparent and a
// half-covered one keeps half its value. Coverage is computed afresh because the table from add
// may describe another frame.
void ScaledCompositor::dispose(const AnimationFrame& frame) {
  if (!frame.disposeToBackground) return;
  const uint32_t right = frame.x + frame.width;
  const uint32_t bottom = frame.y + frame.height;
  const uint32_t firstColumn = x_.targetOf(frame.x);
  const size_t columns = x_.lastTargetBefore(right) - firstColumn + 1;
  rowSums_.assign(columns * 4, 0.0f);
  beneath_.resize(columns * 4);
  for (uint32_t row = y_.targetOf(frame.y); row <= y_.lastTargetBefore(bottom); ++row) {
    const uint64_t rowCoverage = y_.coverage(frame.y, bottom, row);
    for (size_t c = 0; c < columns; ++c) {
      const float share = uncoveredShare(x_.coverage(frame.x, right, firstColumn + static_cast<uint32_t>(c)) * rowCoverage);
      std::fill_n(beneath_.begin() + static_cast<ptrdiff_t>(c * 4), 4, share);
    }
    composeRow(rowSums_.data(), beneath_.data(), pixel(firstColumn, row), columns * 4);
  }
}

void ScaledCompositor::clear() { std::memset(canvas_.get(), 0, stride() * y_.target); }

void ScaledCompositor::copyTo(uint8_t* dst, size_t capacity) const {
  const size_t rowBytes = stride();
  const uint8_t* row = canvas_.get();
  for (uint32_t y = 0; y < y_.target && capacity > 0; ++y, row += rowBytes, dst += rowBytes) {
    if (capacity >= rowBytes) {
      unpremultiplyRow(row, dst, x_.target);
      capacity -= rowBytes;
      continue;
    }
    // unpremultiplyRow writes a full row, so a row that does not fit goes through a buffer. With
    // rows of 40 bytes and a capacity of 100, two are written directly and 20 bytes of the third
    // are copied.
    std::vector<uint8_t> last(rowBytes);
    unpremultiplyRow(row, last.data(), x_.target);
    std::memcpy(dst, last.data(), capacity);
    capacity = 0;
  }
}

void ScaledCompositor::copyRows(uint8_t* rows, size_t rowStride, PixelLayout layout) const {
  const uint8_t* row = canvas_.get();
  for (uint32_t y = 0; y < y_.target; ++y, row += stride(), rows += rowStride) {
    if (layout == PixelLayout::PremultipliedRgba) {
      std::memcpy(rows, row, stride());
      continue;
    }
    unpremultiplyRow(row, rows, x_.target);
    // The row is in the cache just written.
    if (layout == PixelLayout::Bgra) swapRedAndBlue(rows, rows, x_.target);
  }
}

// Estimates the peak over all frames: the buffers are reused from frame to frame, so the largest
// scratch and the widest frame count, not their totals.
size_t ScaledCompositor::bytesHeld(const AnimationFrames& frames) const {
  size_t largestScratch = 0;
  size_t widestFrame = 0;
  for (size_t i = 0; i < frames.size(); ++i) {
    const AnimationFrame& frame = frames[i];
    if (scaledByLibwebp(frame, x_.source, y_.source)) continue;
    largestScratch =
        std::max(largestScratch, frame.lossy ? YuvaPlanes::bytesFor(frame.width, frame.height, frame.hasAlpha)
                                             : size_t{frame.width} * frame.height * 4);
    widestFrame = std::max<size_t>(widestFrame, frame.width);
  }
  // Two accumulators of four channels per source column, plus one target index and two weights
  // when the ratio is fractional.
  const size_t perColumn =
      2 * 4 * sizeof(uint32_t) + (columnSpan_ == 0 ? 3 * sizeof(uint32_t) : 0);
  // Averages and beneath shares take four floats each per target column, with one column to spare,
  // and the coverage table one 64-bit value.
  const size_t sums = (size_t{x_.target} + 1) * 4 * 2 * sizeof(float) + size_t{x_.target} * sizeof(uint64_t);
  return stride() * y_.target + largestScratch + widestFrame * perColumn + sums;
}
