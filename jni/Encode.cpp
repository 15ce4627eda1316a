// JNI entry point of com.brackwell.tessary.Tessary for encoding a bitmap to a
// lossy WebP file. It reports its outcome only through the log.
#include <android/bitmap.h>
#include <webp/encode.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>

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
// Null when there is no memory for the copy.
std::unique_ptr<uint8_t[]> unpremultiplied(const uint8_t* pixels, const AndroidBitmapInfo& info) {
  std::unique_ptr<uint8_t[]> straight(new (std::nothrow)
                                          uint8_t[static_cast<size_t>(info.width) * info.height * 4]);
  if (straight == nullptr) return nullptr;
  uint8_t* out = straight.get();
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

// Encodes the locked pixels into a buffer that libwebp allocates; answers its
// size, or 0 when nothing could be encoded.
size_t encodeLossy(const uint8_t* pixels, const AndroidBitmapInfo& info, float quality, uint8_t** output) {
  // libwebp refuses larger pictures anyway; checking first spares the copy.
  if (info.width > WEBP_MAX_DIMENSION || info.height > WEBP_MAX_DIMENSION) return 0;
  const int width = static_cast<int>(info.width);
  const int height = static_cast<int>(info.height);
  if ((info.flags & ANDROID_BITMAP_FLAGS_ALPHA_MASK) != ANDROID_BITMAP_FLAGS_ALPHA_PREMUL) {
    return WebPEncodeRGBA(pixels, width, height, static_cast<int>(info.stride), quality, output);
  }
  const std::unique_ptr<uint8_t[]> straight = unpremultiplied(pixels, info);
  if (straight == nullptr) return 0;
  return WebPEncodeRGBA(straight.get(), width, height, width * 4, quality, output);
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

  uint8_t* encoded = nullptr;
  const size_t encodedSize = encodeLossy(lock.pixels(), info, quality, &encoded);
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
