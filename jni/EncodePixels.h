// The pixels to encode, from an android.graphics.Bitmap or a direct
// ByteBuffer, as straight-alpha RGBA rows: the caller's own where they hold
// straight alpha (a bitmap stays locked while this lives), a straight copy
// of premultiplied ones.
//
// A refused source raises its Java exception only once nothing is locked, so
// that the VM is never called with an exception pending.
#pragma once

#include <jni.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "PixelLock.h"

class EncodePixels {
 public:
  // An ARGB_8888 bitmap of at most 16383 pixels a side, alpha as the bitmap
  // says (see BitmapAlpha). Otherwise raises IllegalArgumentException
  // (another format, too large), IllegalStateException (recycled) or the
  // VM's own error, and holds nothing.
  EncodePixels(JNIEnv* env, jobject bitmap);
  // `height` tight rows of `width` straight-alpha pixels from byte `offset`
  // of a direct buffer that holds them. Otherwise raises
  // IllegalArgumentException and holds nothing.
  EncodePixels(JNIEnv* env, jobject buffer, jint offset, jint width, jint height);
  EncodePixels(const EncodePixels&) = delete;
  EncodePixels& operator=(const EncodePixels&) = delete;

  bool ok() const { return rows_ != nullptr; }
  const uint8_t* rows() const { return rows_; }
  size_t stride() const { return stride_; }
  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }

 private:
  std::optional<ScopedPixelLock> lock_;
  std::unique_ptr<uint8_t[]> straight_;
  const uint8_t* rows_ = nullptr;
  size_t stride_ = 0;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
};
