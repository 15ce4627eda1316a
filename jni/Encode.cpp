// JNI entry point of com.brackwell.tessary.Tessary for encoding a bitmap to a
// lossy WebP file, through the same still encoder as Tessary.encode. It
// reports its outcome only through the log.
#include <android/bitmap.h>
#include <webp/encode.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "BitmapAlpha.h"
#include "EncodeSettings.h"
#include "FilePath.h"
#include "Logger.h"
#include "PixelLock.h"
#include "PixelRows.h"
#include "ReplaceFile.h"
#include "StillEncode.h"
#include "Tessary.h"

namespace {

// The locked pixels encoded lossy at `quality`, libwebp's other settings
// its defaults, as WebPEncodeRGBA encodes them; no bytes when nothing could
// be encoded.
EncodeResult encodeLossy(const uint8_t* pixels, const AndroidBitmapInfo& info, BitmapAlpha alpha, float quality) {
  // libwebp refuses a quality outside 0 to 100 but lets NaN through.
  if (!(quality >= 0 && quality <= 100)) {
    return EncodeResult::failure(EncodeError::settingsRefused("a quality outside 0 to 100"));
  }
  // libwebp refuses larger pictures anyway; checking first spares the copy.
  if (info.width > WEBP_MAX_DIMENSION || info.height > WEBP_MAX_DIMENSION) {
    return EncodeResult::failure(EncodeError::settingsRefused("a picture size libwebp cannot encode"));
  }
  EncodeSettings settings;
  settings.quality = quality;
  if (alpha != BitmapAlpha::Premultiplied) return encodeStill(pixels, info.width, info.height, info.stride, settings);
  // WebP stores straight alpha; premultiplied values would darken every
  // translucent pixel.
  const std::unique_ptr<uint8_t[]> straight = unpremultipliedCopy(pixels, info.stride, info.width, info.height);
  if (straight == nullptr) return EncodeResult::failure(EncodeError::outOfMemory());
  return encodeStill(straight.get(), info.width, info.height, size_t{info.width} * 4, settings);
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
  // Nothing is locked for a bitmap that cannot be encoded.
  if (info.format != ANDROID_BITMAP_FORMAT_RGBA_8888) {
    Logger::warn(TAG) << "the given bitmap format not supported\n";
    return;
  }
  EncodeResult encoded;
  {
    const ScopedPixelLock lock(env, bitmap);
    if (lock.pixels() == nullptr) {
      Logger::error(TAG) << "lock pixels error\n";
      return;
    }
    encoded = encodeLossy(lock.pixels(), info, *alpha, quality);
  }
  if (!encoded.ok()) {
    Logger::error(TAG) << "encode error\n";
    return;
  }

  if (!replaceFile(pathText->c_str(), encoded.bytes.data(), encoded.bytes.size()).empty()) {
    logWriteError(*pathText);
    return;
  }
  Logger::debug(TAG) << "write file " << pathText->c_str() << info.width << 'x' << info.height << '\n';
}
