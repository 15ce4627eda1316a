// JNI entry point of com.brackwell.tessary.Tessary for encoding a bitmap to a
// lossy WebP file. It reports its outcome only through the log.
#include <android/bitmap.h>
#include <webp/encode.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "AlignedRgbaRows.h"
#include "BitmapAlpha.h"
#include "FilePath.h"
#include "Logger.h"
#include "PixelLock.h"
#include "PixelRows.h"
#include "ReplaceFile.h"
#include "Tessary.h"
#include "WebPHolders.h"

namespace {

// Encodes the locked pixels into a buffer that libwebp allocates; answers its
// size, or 0 when nothing could be encoded.
size_t encodeLossy(const uint8_t* pixels, const AndroidBitmapInfo& info, BitmapAlpha alpha, float quality,
                   uint8_t** output) {
  // libwebp refuses a quality outside 0 to 100 but lets NaN through.
  if (!(quality >= 0 && quality <= 100)) return 0;
  // libwebp refuses larger pictures anyway; checking first spares the copy.
  if (info.width > WEBP_MAX_DIMENSION || info.height > WEBP_MAX_DIMENSION) return 0;
  const int width = static_cast<int>(info.width);
  const int height = static_cast<int>(info.height);
  if (alpha != BitmapAlpha::Premultiplied) {
    const AlignedRgbaRows aligned(pixels, info.width, info.height, info.stride);
    if (!aligned.ok()) return 0;
    return WebPEncodeRGBA(aligned.rows(), width, height, static_cast<int>(aligned.stride()), quality, output);
  }
  // WebP stores straight alpha; premultiplied values would darken every
  // translucent pixel.
  const std::unique_ptr<uint8_t[]> straight =
      unpremultipliedCopy(pixels, info.stride, info.width, info.height);
  if (straight == nullptr) return 0;
  return WebPEncodeRGBA(straight.get(), width, height, width * 4, quality, output);
}

void logWriteError(const std::string& path) {
  Logger::error(TAG) << "write file error " << path.c_str() << '\n';
}

}  // namespace

extern "C" JNIEXPORT void JNICALL Java_com_brackwell_tessary_Tessary_encodeRGBA(JNIEnv* env, jobject,
                                                                                jobject bitmap, jstring path,
                                                                                jfloat quality) noexcept {
  const Logger::RecordsAtReturn records;
  if (path == nullptr) return;
  const std::optional<std::string> pathText = utf8PathOf(env, path);
  if (!pathText) return;
  // open() would stop at a NUL and create a file that Java cannot name.
  if (pathText->find('\0') != std::string::npos) {
    logWriteError(*pathText);
    return;
  }

  AndroidBitmapInfo info{};
  if (AndroidBitmap_getInfo(env, bitmap, &info) != ANDROID_BITMAP_RESULT_SUCCESS) {
    Logger::error(TAG) << "bitmap info error\n";
    return;
  }
  const std::optional<BitmapAlpha> alpha = alphaOf(env, bitmap, info);
  if (!alpha) return;
  const ScopedPixelLock lock(env, bitmap);
  if (lock.pixels() == nullptr) {
    Logger::error(TAG) << "lock pixels error\n";
    return;
  }
  if (info.format != ANDROID_BITMAP_FORMAT_RGBA_8888) {
    Logger::warn(TAG) << "the given bitmap format not supported\n";
    return;
  }

  uint8_t* encoded = nullptr;
  const size_t encodedSize = encodeLossy(lock.pixels(), info, *alpha, quality, &encoded);
  const WebPBuffer<uint8_t> encodedOwner(encoded);
  if (encodedSize == 0) {
    Logger::error(TAG) << "encode error\n";
    return;
  }

  if (!replaceFile(pathText->c_str(), encoded, encodedSize).empty()) {
    logWriteError(*pathText);
    return;
  }
  Logger::debug(TAG) << "write file " << pathText->c_str() << info.width << 'x' << info.height << '\n';
}
