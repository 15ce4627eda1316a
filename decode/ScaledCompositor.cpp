#include "ScaledCompositor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "PixelRows.h"
#include "RgbaDecode.h"

uint64_t ScaledCompositor::Axis::coverage(uint32_t begin, uint32_t end, uint32_t t) const {
  const uint64_t from = std::max(uint64_t{begin} * target, uint64_t{t} * source);
  const uint64_t to = std::min(uint64_t{end} * target, (uint64_t{t} + 1) * source);
  return to > from ? to - from : 0;
}

std::unique_ptr<ScaledCompositor> ScaledCompositor::create(uint32_t sourceWidth, uint32_t sourceHeight,
                                                           uint32_t width, uint32_t height) {
  if (width == 0 || height == 0 || width > sourceWidth || height > sourceHeight) return nullptr;
  PageBuffer canvas = PageBuffer::allocate(size_t{width} * height * 4);
  if (!canvas) return nullptr;
  return std::unique_ptr<ScaledCompositor>(
      new ScaledCompositor(Axis{sourceWidth, width}, Axis{sourceHeight, height}, std::move(canvas)));
}

ScaledCompositor::ScaledCompositor(Axis x, Axis y, PageBuffer canvas)
    : x_(x),
      y_(y),
      columnSpan_(x.source % x.target == 0 && x.source / x.target <= kMostLanePixels ? x.source / x.target
                                                                                     : 0),
      canvas_(std::move(canvas)) {}

bool ScaledCompositor::scaledByLibwebp(const AnimationFrame& frame, uint32_t sourceWidth,
                                       uint32_t sourceHeight) {
  return !frame.hasAlpha && frame.x == 0 && frame.y == 0 && frame.width == sourceWidth &&
         frame.height == sourceHeight;
}

bool ScaledCompositor::draw(const AnimationFrame& frame, const AnimationFrame*, bool) {
  if (scaledByLibwebp(frame, x_.source, y_.source)) {
    // It writes every pixel; one that fails part-way leaves nothing of itself.
    const TargetSize target{0, 0, x_.source, y_.source, x_.target, y_.target};
    if (decodeRgbaInto(frame.bytes, frame.size, canvas_.get(), stride(), stride() * y_.target, false,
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
  const uint8_t* scratch = decodeAside(frame, scratch_, true);
  if (scratch == nullptr) return false;
  add(frame, scratch, frame.blend ? Mode::Blend : Mode::Replace);
  return true;
}

void ScaledCompositor::add(const AnimationFrame& frame, const uint8_t* pixels, Mode mode) {
  const uint32_t left = frame.x;
  const uint32_t right = frame.x + frame.width;
  const uint32_t top = frame.y;
  const uint32_t bottom = frame.y + frame.height;
  const uint32_t firstColumn = x_.targetOf(left);
  const uint32_t columns = x_.lastTargetBefore(right) - firstColumn + 1;
  const float perUnitX = 1.0f / static_cast<float>(x_.source);
  const float perUnitY = 1.0f / static_cast<float>(y_.source);

  if (columnSpan_ == 0) {
    columnTarget_.resize(frame.width);
    columnWeights_.resize(size_t{frame.width} * 2);
    for (uint32_t i = 0; i < frame.width; ++i) {
      const uint32_t s = left + i;
      const uint32_t t = x_.targetOf(s);
      const uint64_t inFirst = x_.coverage(s, s + 1, t);
      columnTarget_[i] = t - firstColumn;
      columnWeights_[2 * i] = static_cast<float>(inFirst) * perUnitX;
      columnWeights_[2 * i + 1] = static_cast<float>(x_.target - inFirst) * perUnitX;
    }
  }
  columnCoverage_.resize(columns);
  for (uint32_t c = 0; c < columns; ++c) columnCoverage_[c] = x_.coverage(left, right, firstColumn + c);

  // Three rows of sums: the source row across, and the two target rows it
  // may reach. A spare column keeps the second weight of the last source
  // column within bounds.
  const size_t rowFloats = (size_t{columns} + 1) * 4;
  rowSums_.assign(rowFloats * 3, 0.0f);
  float* across = rowSums_.data();
  float* current = across + rowFloats;
  float* next = current + rowFloats;

  uint32_t openRow = y_.targetOf(top);
  const uint8_t* source = pixels;
  const size_t frameStride = size_t{frame.width} * 4;
  for (uint32_t s = top; s < bottom; ++s, source += frameStride) {
    const uint32_t row = y_.targetOf(s);
    if (row != openRow) {
      applyRow(openRow, frame, current, mode);
      std::swap(current, next);
      std::fill(next, next + rowFloats, 0.0f);
      openRow = row;
    }
    sumAcross(frame, source, firstColumn, columns, across);
    const uint64_t inFirstRow = y_.coverage(s, s + 1, row);
    const float firstWeight = static_cast<float>(inFirstRow) * perUnitY;
    const float secondWeight = static_cast<float>(y_.target - inFirstRow) * perUnitY;
    for (size_t k = 0; k < size_t{columns} * 4; ++k) {
      current[k] += firstWeight * across[k];
      next[k] += secondWeight * across[k];
    }
  }
  applyRow(openRow, frame, current, mode);
  if (y_.lastTargetBefore(bottom) > openRow) applyRow(openRow + 1, frame, next, mode);
}

namespace {

// A premultiplied RGBA pixel spread into four 16-bit lanes, so that one
// 64-bit add sums all four channels of up to kMostLanePixels pixels.
inline uint64_t lanes(const uint8_t* pixel) {
  uint32_t p;
  std::memcpy(&p, pixel, 4);
  const uint64_t wide = p;
  return (wide & 0xFF) | ((wide & 0xFF00) << 8) | ((wide & 0xFF0000) << 16) | ((wide & 0xFF000000) << 24);
}

}  // namespace

void ScaledCompositor::sumAcross(const AnimationFrame& frame, const uint8_t* row, uint32_t firstColumn,
                                 uint32_t columns, float* across) const {
  const size_t rowFloats = (size_t{columns} + 1) * 4;
  std::fill(across, across + rowFloats, 0.0f);
  const uint32_t left = frame.x;
  const uint32_t right = frame.x + frame.width;
  if (columnSpan_ != 0) {
    // Whole source columns per target column: each target column is a plain
    // sum of its source pixels, one weight for all.
    const uint32_t span = columnSpan_;
    const float weight = 1.0f / static_cast<float>(span);
    for (uint32_t c = 0; c < columns; ++c) {
      const uint32_t begin = std::max(left, (firstColumn + c) * span);
      const uint32_t end = std::min(right, (firstColumn + c + 1) * span);
      uint64_t sum = 0;
      for (const uint8_t* in = row + size_t{begin - left} * 4; in < row + size_t{end - left} * 4; in += 4) {
        sum += lanes(in);
      }
      for (int k = 0; k < 4; ++k)
        across[size_t{c} * 4 + k] = weight * static_cast<float>((sum >> (16 * k)) & 0xFFFF);
    }
    return;
  }
  const uint8_t* in = row;
  for (uint32_t i = 0; i < frame.width; ++i, in += 4) {
    float* sum = across + size_t{columnTarget_[i]} * 4;
    const float first = columnWeights_[2 * i];
    const float second = columnWeights_[2 * i + 1];
    for (int c = 0; c < 4; ++c) {
      sum[c] += first * in[c];
      sum[4 + c] += second * in[c];
    }
  }
}

namespace {

uint8_t toByte(float value) { return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0f, 255.0f))); }

// Rounds a premultiplied pixel, keeping every colour within its alpha.
void store(const float* value, uint8_t* pixel) {
  const uint8_t alpha = toByte(value[3]);
  for (int c = 0; c < 3; ++c) pixel[c] = std::min(toByte(value[c]), alpha);
  pixel[3] = alpha;
}

}  // namespace

float ScaledCompositor::uncoveredShare(uint64_t covered) const {
  const uint64_t wholePixel = uint64_t{x_.source} * y_.source;
  if (covered >= wholePixel) return 0.0f;
  return static_cast<float>(static_cast<double>(wholePixel - covered) / static_cast<double>(wholePixel));
}

void ScaledCompositor::applyRow(uint32_t row, const AnimationFrame& frame, const float* sums, Mode mode) {
  const uint32_t firstColumn = x_.targetOf(frame.x);
  const uint64_t rowCoverage = y_.coverage(frame.y, frame.y + frame.height, row);
  const size_t columns = columnCoverage_.size();
  uint8_t* out = pixel(firstColumn, row);
  for (size_t c = 0; c < columns; ++c, sums += 4, out += 4) {
    const float beneath = mode == Mode::Blend ? std::max(0.0f, 1.0f - sums[3] / 255.0f)
                                              : uncoveredShare(columnCoverage_[c] * rowCoverage);
    float value[4];
    for (int k = 0; k < 4; ++k) value[k] = sums[k] + beneath * out[k];
    store(value, out);
  }
}

void ScaledCompositor::dispose(const AnimationFrame& frame) {
  if (!frame.disposeToBackground) return;
  const uint32_t right = frame.x + frame.width;
  const uint32_t bottom = frame.y + frame.height;
  for (uint32_t row = y_.targetOf(frame.y); row <= y_.lastTargetBefore(bottom); ++row) {
    const uint64_t rowCoverage = y_.coverage(frame.y, bottom, row);
    for (uint32_t column = x_.targetOf(frame.x); column <= x_.lastTargetBefore(right); ++column) {
      const float left = uncoveredShare(x_.coverage(frame.x, right, column) * rowCoverage);
      uint8_t* out = pixel(column, row);
      float value[4];
      for (int k = 0; k < 4; ++k) value[k] = left * out[k];
      store(value, out);
    }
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
    std::vector<uint8_t> last(rowBytes);
    unpremultiplyRow(row, last.data(), x_.target);
    std::memcpy(dst, last.data(), capacity);
    capacity = 0;
  }
}

void ScaledCompositor::copyRows(uint8_t* rows, size_t rowStride, bool premultiply) const {
  const uint8_t* row = canvas_.get();
  for (uint32_t y = 0; y < y_.target; ++y, row += stride(), rows += rowStride) {
    if (premultiply) {
      std::memcpy(rows, row, stride());
    } else {
      unpremultiplyRow(row, rows, x_.target);
    }
  }
}

size_t ScaledCompositor::bytesHeld(const AnimationFrames& frames) const {
  size_t largestScratch = 0;
  size_t widestFrame = 0;
  for (size_t i = 0; i < frames.size(); ++i) {
    if (scaledByLibwebp(frames[i], x_.source, y_.source)) continue;
    largestScratch = std::max(largestScratch, size_t{frames[i].width} * frames[i].height * 4);
    widestFrame = std::max<size_t>(widestFrame, frames[i].width);
  }
  const size_t perColumn = columnSpan_ == 0 ? sizeof(uint32_t) + 2 * sizeof(float) : 0;
  const size_t sums =
      (size_t{x_.target} + 1) * 4 * 3 * sizeof(float) + (size_t{x_.target}) * sizeof(uint64_t);
  return stride() * y_.target + largestScratch + widestFrame * perColumn + sums;
}
