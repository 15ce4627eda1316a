#include "jni/BitmapAlpha.h"

#include <android/api-level.h>

#include "jni/JavaCalls.h"

namespace {

bool alphaFlagsReported() {
#if defined(__ANDROID__)
  // Fixed for the life of the process; reading it costs a property lookup.
  static const bool reported = android_get_device_api_level() >= 30;
  return reported;
#else
  // The host stand-in behaves as whatever level a test chooses.
  return android_get_device_api_level() >= 30;
#endif
}

}  // namespace

std::optional<BitmapAlpha> alphaOf(JNIEnv* env, jobject bitmap, const AndroidBitmapInfo& info) {
  switch (info.flags & ANDROID_BITMAP_FLAGS_ALPHA_MASK) {
    case ANDROID_BITMAP_FLAGS_ALPHA_UNPREMUL:
      return BitmapAlpha::Straight;
    case ANDROID_BITMAP_FLAGS_ALPHA_OPAQUE:
      return BitmapAlpha::Opaque;
    default:
      break;
  }
  if (alphaFlagsReported()) return BitmapAlpha::Premultiplied;
  const std::optional<bool> premultiplied = callBooleanMethod(env, bitmap, "isPremultiplied");
  if (!premultiplied) return std::nullopt;
  if (*premultiplied) return BitmapAlpha::Premultiplied;
  const std::optional<bool> hasAlpha = callBooleanMethod(env, bitmap, "hasAlpha");
  if (!hasAlpha) return std::nullopt;
  return *hasAlpha ? BitmapAlpha::Straight : BitmapAlpha::Opaque;
}
