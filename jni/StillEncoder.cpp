// JNI entry points of com.brackwell.tessary.StillEncoder: a still from a
// bitmap or an RGBA buffer, lossy or lossless, into a file or a byte[].
// Misuse and failures are exceptions (see EncodeBridge); the log records are
// those of Tessary.encodeRGBA ("write file" for a file, "encode" in memory).
//
// Threads: keeps nothing between calls; any number at once.
#include <jni.h>
#include <webp/decode.h>

#include <functional>
#include <optional>

#include "encode/StillEncode.h"
#include "jni/EncodeBridge.h"
#include "jni/EncodePixels.h"
#include "jni/EntryGuard.h"
#include "jni/NativeMemory.h"
#include "jni/Tessary.h"
#include "log/Logger.h"

namespace {

// Fills its argument with the pixels of the still.
using PixelSource = std::function<void(std::optional<EncodePixels>& pixels)>;

jbyteArray encodeStillTo(JNIEnv* env, jstring path, jobject options, const PixelSource& source,
                         jfloatArray quality = nullptr) {
  const std::optional<EncodeOutput> output = EncodeOutput::of(env, path, quality);
  if (!output) return nullptr;
  const std::optional<EncodeSettings> settings = settingsOf(env, options);
  if (!settings) return nullptr;
  EncodeResult encoded;
  uint32_t width = 0;
  uint32_t height = 0;
  EncodePixels::Refusal refused = EncodePixels::Refusal::None;
  {
    // The pixels are given back before any exception is raised.
    std::optional<EncodePixels> pixels;
    source(pixels);
    refused = pixels->refusal();
    if (pixels->ok()) {
      width = pixels->width();
      height = pixels->height();
      encoded = encodeStill(pixels->rows(), width, height, pixels->stride(), *settings,
                            NativeMemory::imageLimits());
    }
  }
  if (refused != EncodePixels::Refusal::None) {
    throwFor(env, refused);
    return nullptr;
  }
  jbyteArray array = nullptr;
  if (!output->deliver(env, encoded, array)) return nullptr;
  if (settings->crops() || settings->resizes()) {
    // The records give the size written.
    int written[2] = {0, 0};
    if (WebPGetInfo(encoded.bytes.data(), encoded.bytes.size(), &written[0], &written[1])) {
      width = static_cast<uint32_t>(written[0]);
      height = static_cast<uint32_t>(written[1]);
    }
  }
  if (output->path) {
    Logger::debug(TAG) << "write file " << output->path->c_str() << width << 'x' << height << '\n';
  } else {
    Logger::debug(TAG) << "encode " << width << 'x' << height << '\n';
  }
  return array;
}

}  // namespace

extern "C" {

JNIEXPORT jbyteArray JNICALL Java_com_brackwell_tessary_StillEncoder_nativeEncodeBitmap(
    JNIEnv* env, jclass, jobject bitmap, jstring path, jobject options) noexcept {
  return guarded(env, Road::Throwing, [&] {
    return encodeStillTo(env, path, options,
                         [&](std::optional<EncodePixels>& pixels) { pixels.emplace(env, bitmap); });
  });
}

JNIEXPORT jbyteArray JNICALL Java_com_brackwell_tessary_StillEncoder_nativeEncodeBuffer(
    JNIEnv* env, jclass, jobject buffer, jint offset, jint width, jint height, jstring path, jobject options,
    jfloatArray quality) noexcept {
  return guarded(env, Road::Throwing, [&] {
    return encodeStillTo(
        env, path, options,
        [&](std::optional<EncodePixels>& pixels) { pixels.emplace(env, buffer, offset, width, height); },
        quality);
  });
}

}  // extern "C"
