// JNI entry point of com.brackwell.tessary.Tessary for encoding a bitmap to a
// lossy WebP file. It reports its outcome only through the log.
#include <android/bitmap.h>
#include <webp/encode.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "JniGuards.h"
#include "Logger.h"
#include "ReplaceFile.h"
#include "Tessary.h"

namespace {

struct WebPFreeDeleter {
  void operator()(uint8_t* bytes) const { WebPFree(bytes); }
};

// Straight-alpha copy of premultiplied RGBA rows: WebP stores straight alpha,
// and encoding premultiplied values would darken every translucent pixel.
std::vector<uint8_t> unpremultiplied(const uint8_t* pixels, const AndroidBitmapInfo& info) {
  std::vector<uint8_t> straight(static_cast<size_t>(info.width) * info.height * 4);
  uint8_t* out = straight.data();
  for (uint32_t y = 0; y < info.height; ++y) {
    const uint8_t* in = pixels + static_cast<size_t>(y) * info.stride;
    for (uint32_t x = 0; x < info.width; ++x, in += 4, out += 4) {
      const unsigned alpha = in[3];
      for (int c = 0; c < 3; ++c) {
        out[c] = alpha == 255 ? in[c]
                 : alpha == 0 ? 0
                              : static_cast<uint8_t>(std::min(255u, (in[c] * 255u + alpha / 2) / alpha));
      }
      out[3] = in[3];
    }
  }
  return straight;
}

void logError(const char* message) {
  Logger& error = Logger::error();
  error.tag = TAG;
  error << message;
}

}  // namespace

extern "C" JNIEXPORT void JNICALL Java_com_brackwell_tessary_Tessary_encodeRGBA(JNIEnv* env, jobject,
                                                                                jobject bitmap, jstring path,
                                                                                jfloat quality) noexcept {
  const ScopedUtfChars pathText(env, path);
  if (pathText.get() == nullptr) return;

  AndroidBitmapInfo info{};
  if (AndroidBitmap_getInfo(env, bitmap, &info) != ANDROID_BITMAP_RESULT_SUCCESS) {
    logError("bitmap info error\n");
    return;
  }
  const ScopedPixelLock lock(env, bitmap);
  if (lock.pixels() == nullptr) {
    logError("lock pixels error\n");
    return;
  }
  if (info.format != ANDROID_BITMAP_FORMAT_RGBA_8888) {
    Logger& warn = Logger::warn();
    warn.tag = TAG;
    warn << "the given bitmap format not supported\n";
    return;
  }

  // libwebp refuses larger pictures anyway; checking first spares the copy.
  uint8_t* encoded = nullptr;
  size_t encodedSize = 0;
  if (info.width <= WEBP_MAX_DIMENSION && info.height <= WEBP_MAX_DIMENSION) {
    const bool premultiplied =
        (info.flags & ANDROID_BITMAP_FLAGS_ALPHA_MASK) == ANDROID_BITMAP_FLAGS_ALPHA_PREMUL;
    const std::vector<uint8_t> straight =
        premultiplied ? unpremultiplied(lock.pixels(), info) : std::vector<uint8_t>();
    const uint8_t* rgba = premultiplied ? straight.data() : lock.pixels();
    const uint32_t stride = premultiplied ? info.width * 4 : info.stride;
    encodedSize = WebPEncodeRGBA(rgba, static_cast<int>(info.width), static_cast<int>(info.height),
                                 static_cast<int>(stride), quality, &encoded);
  }
  const std::unique_ptr<uint8_t, WebPFreeDeleter> encodedOwner(encoded);
  if (encodedSize == 0) {
    logError("encode error\n");
    return;
  }

  if (!replaceFile(pathText.get(), encoded, encodedSize)) {
    Logger& error = Logger::error();
    error.tag = TAG;
    error << "write file error " << pathText.get() << '\n';
    return;
  }
  Logger& debug = Logger::debug();
  debug.tag = TAG;
  debug << "write file " << pathText.get() << info.width << 'x' << info.height << '\n';
}
