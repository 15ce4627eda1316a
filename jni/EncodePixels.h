// The pixels to encode, from an android.graphics.Bitmap or a direct
// ByteBuffer, as straight-alpha RGBA rows: the caller's own where they hold
// straight alpha (a bitmap stays locked while this lives), a straight copy
// of premultiplied ones. The one step that takes a bitmap's pixels for every
// encoding road.
//
// A source that cannot be taken says why as a kind, and holds nothing: each
// road says so its own way (an exception, or a log record on the quiet
// road). No Java exception is raised here, but the VM's own when asking the
// bitmap fails (refusal() is then JavaError).
#pragma once

#include <jni.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "jni/PixelLock.h"

class EncodePixels {
 public:
  enum class Refusal {
    None,
    BitmapUnreadable,  // its information cannot be had: a null bitmap
    NotArgb8888,       // another pixel format
    TooLarge,          // a side over 16383, which WebP cannot hold
    PixelsUnreadable,  // its pixels cannot be locked: a recycled bitmap
    OutOfMemory,       // no memory for a straight copy
    BufferTooSmall,    // a buffer that is not direct or holds fewer bytes
    JavaError,         // asking the bitmap raised the VM's own exception
  };

  // An ARGB_8888 bitmap of at most 16383 pixels a side, alpha as the bitmap
  // says (see BitmapAlpha).
  EncodePixels(JNIEnv* env, jobject bitmap);
  // `height` tight rows of `width` straight-alpha pixels from byte `offset`
  // of a direct buffer that holds them.
  EncodePixels(JNIEnv* env, jobject buffer, jint offset, jint width, jint height);
  EncodePixels(const EncodePixels&) = delete;
  EncodePixels& operator=(const EncodePixels&) = delete;

  Refusal refusal() const { return refusal_; }
  bool ok() const { return refusal_ == Refusal::None; }
  const uint8_t* rows() const { return rows_; }
  size_t stride() const { return stride_; }
  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }

 private:
  std::optional<ScopedPixelLock> lock_;
  std::unique_ptr<uint8_t[]> straight_;
  Refusal refusal_ = Refusal::None;
  const uint8_t* rows_ = nullptr;
  size_t stride_ = 0;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
};

// Raises the exception that a refused source means on the roads that throw:
// IllegalArgumentException (format, size, buffer), IllegalStateException
// (unreadable or recycled bitmap), OutOfMemoryError; nothing more for
// JavaError, whose exception is pending.
void throwFor(JNIEnv* env, EncodePixels::Refusal refusal);
