// JNI entry point of com.brackwell.tessary.Tessary that delivers the next
// frame straight into an android.graphics.Bitmap, premultiplied as Android
// draws it unless the bitmap holds straight alpha (on every level from API
// 19, see BitmapAlpha).
#include <android/bitmap.h>

#include <optional>

#include "BitmapAlpha.h"
#include "DecoderCalls.h"
#include "FillWebPInfo.h"
#include "Logger.h"
#include "PixelLock.h"
#include "Tessary.h"
#include "WebPInternal.h"

extern "C" JNIEXPORT void JNICALL Java_com_brackwell_tessary_Tessary_nextFrameToBitmap(
    JNIEnv* env, jobject receiver, jobject bitmap, jobject infoObject) noexcept {
  const Logger::RecordsAtReturn records;
  const LockedDecoder decoder(env, receiver);
  if (!decoder) return;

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
  // Opaque bitmaps are drawn as premultiplied ones; where a frame is opaque
  // the two are the same.
  const std::optional<BitmapAlpha> alpha = alphaOf(env, bitmap, info);
  if (!alpha) return;

  const ScopedPixelLock lock(env, bitmap);
  if (lock.pixels() == nullptr) {
    Logger::error(TAG) << "lock pixels error\n";
    return;
  }
  decoder->nextFrameInto(lock.pixels(), info.stride, rgbaLayout(*alpha != BitmapAlpha::Straight));
  if (infoObject != nullptr) fillWebPInfo(env, infoObject, decoder->info());
}
