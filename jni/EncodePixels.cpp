#include "EncodePixels.h"

#include <android/bitmap.h>
#include <webp/encode.h>

#include "BitmapAlpha.h"
#include "JavaCalls.h"
#include "PixelRows.h"

EncodePixels::EncodePixels(JNIEnv* env, jobject bitmap) {
  AndroidBitmapInfo info{};
  if (AndroidBitmap_getInfo(env, bitmap, &info) != ANDROID_BITMAP_RESULT_SUCCESS) {
    if (!env->ExceptionCheck())
      throwJava(env, "java/lang/IllegalStateException", "the bitmap cannot be read");
    return;
  }
  if (info.format != ANDROID_BITMAP_FORMAT_RGBA_8888) {
    throwJava(env, "java/lang/IllegalArgumentException", "only ARGB_8888 bitmaps can be encoded");
    return;
  }
  if (info.width > WEBP_MAX_DIMENSION || info.height > WEBP_MAX_DIMENSION) {
    throwJava(env, "java/lang/IllegalArgumentException", "WebP takes at most 16383 pixels a side");
    return;
  }
  const std::optional<BitmapAlpha> alpha = alphaOf(env, bitmap, info);
  if (!alpha) return;
  lock_.emplace(env, bitmap);
  if (lock_->pixels() == nullptr) {
    lock_.reset();
    throwJava(env, "java/lang/IllegalStateException",
              "the bitmap's pixels cannot be locked: is it recycled?");
    return;
  }
  width_ = info.width;
  height_ = info.height;
  if (*alpha != BitmapAlpha::Premultiplied) {
    rows_ = lock_->pixels();
    stride_ = info.stride;
    return;
  }
  // WebP stores straight alpha; premultiplied values would darken every
  // translucent pixel.
  straight_ = unpremultipliedCopy(lock_->pixels(), info.stride, width_, height_);
  lock_.reset();
  if (straight_ == nullptr) {
    throwJava(env, "java/lang/OutOfMemoryError", "no memory for a straight-alpha copy of the bitmap");
    return;
  }
  stride_ = size_t{width_} * 4;
  rows_ = straight_.get();
}

EncodePixels::EncodePixels(JNIEnv* env, jobject buffer, jint offset, jint width, jint height) {
  auto* address = static_cast<const uint8_t*>(env->GetDirectBufferAddress(buffer));
  const jlong capacity = env->GetDirectBufferCapacity(buffer);
  const int64_t needed = int64_t{offset} + int64_t{width} * height * 4;
  if (address == nullptr || offset < 0 || width <= 0 || height <= 0 || needed > capacity) {
    throwJava(env, "java/lang/IllegalArgumentException", "the buffer does not hold the frame's pixels");
    return;
  }
  rows_ = address + offset;
  width_ = static_cast<uint32_t>(width);
  height_ = static_cast<uint32_t>(height);
  stride_ = size_t{width_} * 4;
}
