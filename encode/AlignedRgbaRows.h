// RGBA rows as libwebp's encoders read them: as 32-bit words, so starting on
// a 4-byte boundary with rows a multiple of 4 bytes apart. The caller's own
// rows where they are so (as Android's bitmaps always are), else a tight copy
// (a ByteBuffer at an odd position, a bitmap with padded rows).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

class AlignedRgbaRows {
 public:
  AlignedRgbaRows(const uint8_t* rgba, uint32_t width, uint32_t height, size_t stride)
      : rows_(rgba), stride_(stride) {
    if (reinterpret_cast<uintptr_t>(rgba) % 4 == 0 && stride % 4 == 0) return;
    const size_t rowBytes = size_t{width} * 4;
    copy_.reset(new (std::nothrow) uint32_t[size_t{width} * height]);
    if (copy_ == nullptr) {
      rows_ = nullptr;
      return;
    }
    auto* tight = reinterpret_cast<uint8_t*>(copy_.get());
    for (uint32_t y = 0; y < height; ++y) std::memcpy(tight + y * rowBytes, rgba + y * stride, rowBytes);
    rows_ = tight;
    stride_ = rowBytes;
  }
  AlignedRgbaRows(const AlignedRgbaRows&) = delete;
  AlignedRgbaRows& operator=(const AlignedRgbaRows&) = delete;

  // False when the copy that was needed could not be had.
  bool ok() const { return rows_ != nullptr; }
  const uint8_t* rows() const { return rows_; }
  size_t stride() const { return stride_; }

 private:
  std::unique_ptr<uint32_t[]> copy_;
  const uint8_t* rows_;
  size_t stride_;
};
