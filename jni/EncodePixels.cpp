/*
 * Gives an encoder a pointer, stride and size to read, or a refusal. Each constructor returns at
 * its first failed check, so ok() has to be asked before rows() is used. The rows lie in memory
 * kept by lock_, by straight_ or, for a buffer, by the caller. throwFor turns a refusal into a
 * Java exception.
 */
#include "jni/EncodePixels.h"

#include <android/bitmap.h>
#include <webp/encode.h>

#include "jni/BitmapAlpha.h"
#include "jni/JavaCalls.h"
#include "pixels/PixelRows.h"

EncodePixels::EncodePixels(JNIEnv* env, jobject bitmap) {
  AndroidBitmapInfo info{};
  if (bitmap == nullptr || AndroidBitmap_getInfo(env, bitmap, &info) != ANDROID_BITMAP_RESULT_SUCCESS) {
    // A null bitmap raises nothing and becomes BitmapUnreadable; an exception already pending
    // stays the error that Java sees.
    refusal_ = env->ExceptionCheck() ? Refusal::JavaError : Refusal::BitmapUnreadable;
    return;
  }
  if (info.format != ANDROID_BITMAP_FORMAT_RGBA_8888) {
    refusal_ = Refusal::NotArgb8888;
    return;
  }
  if (info.width > WEBP_MAX_DIMENSION || info.height > WEBP_MAX_DIMENSION) {
    refusal_ = Refusal::TooLarge;
    return;
  }
  // Asked before the lock is taken, so a failure here leaves nothing to unlock.
  const std::optional<BitmapAlpha> alpha = alphaOf(env, bitmap, info);
  if (!alpha) {
    refusal_ = Refusal::JavaError;
    return;
  }
  lock_.emplace(env, bitmap);
  if (lock_->pixels() == nullptr) {
    lock_.reset();
    refusal_ = Refusal::PixelsUnreadable;
    return;
  }
  width_ = info.width;
  height_ = info.height;
  // Any other kind is read in place: lock_ has to stay while rows_ is in use, and info.stride may
  // exceed width times 4.
  if (*alpha != BitmapAlpha::Premultiplied) {
    rows_ = lock_->pixels();
    stride_ = info.stride;
    return;
  }
  // WebP stores straight alpha; premultiplied values would darken every
  // translucent pixel.
  straight_ = unpremultipliedCopy(lock_->pixels(), info.stride, width_, height_);
  // The copy stands alone, so the bitmap is unlocked before any encoding, even when the copy
  // failed.
  lock_.reset();
  if (straight_ == nullptr) {
    refusal_ = Refusal::OutOfMemory;
    return;
  }
  // The copy has no padding: 100 pixels a row give a stride of 400.
  stride_ = size_t{width_} * 4;
  rows_ = straight_.get();
}

EncodePixels::EncodePixels(JNIEnv* env, jobject buffer, jint offset, jint width, jint height) {
  auto* address = static_cast<const uint8_t*>(env->GetDirectBufferAddress(buffer));
  const jlong capacity = env->GetDirectBufferCapacity(buffer);
  const int64_t needed = int64_t{offset} + int64_t{width} * height * 4;
  // A buffer that is not direct gives a null address. Offset 16 with 10 by 5 pixels needs 216
  // bytes, so a capacity of 215 is refused.
  if (address == nullptr || offset < 0 || width <= 0 || height <= 0 || needed > capacity) {
    refusal_ = Refusal::BufferTooSmall;
    return;
  }
  // Nothing is copied or held, so the buffer has to outlive this object.
  rows_ = address + offset;
  width_ = static_cast<uint32_t>(width);
  height_ = static_cast<uint32_t>(height);
  stride_ = size_t{width_} * 4;
}

void throwFor(JNIEnv* env, EncodePixels::Refusal refusal) {
  switch (refusal) {
    case EncodePixels::Refusal::None:
    case EncodePixels::Refusal::JavaError:
      return;
    case EncodePixels::Refusal::BitmapUnreadable:
      throwJava(env, "java/lang/IllegalStateException", "the bitmap cannot be read");
      return;
    case EncodePixels::Refusal::NotArgb8888:
      throwJava(env, "java/lang/IllegalArgumentException", "only ARGB_8888 bitmaps can be encoded");
      return;
    case EncodePixels::Refusal::TooLarge:
      throwJava(env, "java/lang/IllegalArgumentException", "WebP takes at most 16383 pixels a side");
      return;
    case EncodePixels::Refusal::PixelsUnreadable:
      throwJava(env, "java/lang/IllegalStateException",
                "the bitmap's pixels cannot be locked: is it recycled?");
      return;
    case EncodePixels::Refusal::OutOfMemory:
      throwJava(env, "java/lang/OutOfMemoryError", "no memory for a straight-alpha copy of the bitmap");
      return;
    case EncodePixels::Refusal::BufferTooSmall:
      throwJava(env, "java/lang/IllegalArgumentException", "the buffer does not hold the frame's pixels");
      return;
  }
}
