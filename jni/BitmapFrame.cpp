// JNI entry point of com.brackwell.tessary.Tessary that delivers the next
// frame straight into an android.graphics.Bitmap, premultiplied as Android
// draws it unless the bitmap holds straight alpha.
//
// Alpha flags: Android reports them from API 30 on; before, the flags are
// always 0, which reads as premultiplied. So when they say premultiplied,
// the bitmap's own isPremultiplied() and hasAlpha() (API 19 on) decide, and
// an unpremultiplied bitmap receives straight alpha on every level.
#include <android/bitmap.h>

#include <optional>

#include "DecoderKey.h"
#include "JavaCalls.h"
#include "Logger.h"
#include "PixelLock.h"
#include "Tessary.h"
#include "WebPInternal.h"

namespace {

// Whether the bitmap wants premultiplied pixels; opaque bitmaps are drawn as
// premultiplied ones, and where a frame is opaque the two are the same.
std::optional<bool> wantsPremultiplied(JNIEnv* env, jobject bitmap, const AndroidBitmapInfo& info) {
  switch (info.flags & ANDROID_BITMAP_FLAGS_ALPHA_MASK) {
    case ANDROID_BITMAP_FLAGS_ALPHA_UNPREMUL:
      return false;
    case ANDROID_BITMAP_FLAGS_ALPHA_OPAQUE:
      return true;
    default: {
      const std::optional<bool> premultiplied = callBooleanMethod(env, bitmap, "isPremultiplied");
      if (!premultiplied || *premultiplied) return premultiplied;
      const std::optional<bool> hasAlpha = callBooleanMethod(env, bitmap, "hasAlpha");
      if (!hasAlpha) return std::nullopt;
      return !*hasAlpha;
    }
  }
}

}  // namespace

extern "C" JNIEXPORT void JNICALL Java_com_brackwell_tessary_Tessary_nextFrameToBitmap(
    JNIEnv* env, jobject receiver, jobject bitmap, jobject infoObject) noexcept {
  WebPInternal* decoder = registeredDecoder(env, receiver);
  if (decoder == nullptr) return;

  AndroidBitmapInfo info{};
  if (bitmap == nullptr || AndroidBitmap_getInfo(env, bitmap, &info) != ANDROID_BITMAP_RESULT_SUCCESS) {
    Logger::error(TAG) << "bitmap info error\n";
    return;
  }
  // A bitmap that cannot take the frame leaves it untaken, so that the
  // caller can try again with one that can.
  if (info.format != ANDROID_BITMAP_FORMAT_RGBA_8888) {
    Logger::warn(TAG) << "the given bitmap format not supported\n";
    return;
  }
  const WebPInfo image = decoder->info();
  if (info.width != static_cast<uint32_t>(image.canvasWidth) ||
      info.height != static_cast<uint32_t>(image.canvasHeight) || info.stride < uint64_t{info.width} * 4) {
    Logger::warn(TAG) << "the given bitmap size is not the canvas size\n";
    return;
  }
  const std::optional<bool> premultiply = wantsPremultiplied(env, bitmap, info);
  if (!premultiply) return;

  const ScopedPixelLock lock(env, bitmap);
  if (lock.pixels() == nullptr) {
    Logger::error(TAG) << "lock pixels error\n";
    return;
  }
  decoder->nextFrameInto(lock.pixels(), info.stride, *premultiply);
  if (infoObject != nullptr) decoder->fillWebPInfo(env, infoObject);
}
