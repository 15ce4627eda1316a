// The quiet JNI entry points of com.brackwell.tessary.Tessary:
// checkWebPVersion, initialize, hasNextFrame, nextFrame, release, encodeRGBA
// and nextFrameToBitmap. They
// raise no exception of their own and report only through the log, as their
// callers rely on; the VM's own errors (a failed lookup, a hashCode() that
// throws) stay pending, and the entry point returns at once.
//
// Threads: any call on any object from any thread. Calls on one object wait
// for each other (see DecoderCalls).
#include <android/bitmap.h>
#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <memory>
#include <optional>
#include <string>

#include "decode/WebPInternal.h"
#include "encode/EncodeSettings.h"
#include "encode/StillEncode.h"
#include "files/ReplaceFile.h"
#include "jni/BitmapAlpha.h"
#include "jni/DecoderCalls.h"
#include "jni/EncodePixels.h"
#include "jni/EntryGuard.h"
#include "jni/FilePath.h"
#include "jni/FillWebPInfo.h"
#include "jni/JavaCalls.h"
#include "jni/NativeMemory.h"
#include "jni/PixelLock.h"
#include "jni/Reclaim.h"
#include "jni/Tessary.h"
#include "log/Logger.h"

const char* const TAG = "Tessary";

namespace {

// Where a frame may be written: a writable direct buffer's memory. A buffer
// that is not direct, or read-only (a read-only view, a file mapped
// read-only), gives no address. Empty, with the VM's exception pending,
// when asking the buffer fails.
struct FrameTarget {
  void* address = nullptr;
  unsigned int capacity = 0;
};

std::optional<FrameTarget> frameTargetOf(JNIEnv* env, jobject buffer) {
  if (buffer == nullptr) return FrameTarget{};
  void* address = env->GetDirectBufferAddress(buffer);
  if (address == nullptr) return FrameTarget{};
  const std::optional<bool> readOnly = callBooleanMethod(env, buffer, "isReadOnly");
  if (!readOnly) return std::nullopt;
  if (*readOnly) return FrameTarget{};
  // Larger buffers than the decoder can address are used only up to what it can.
  const jlong capacity = std::max<jlong>(env->GetDirectBufferCapacity(buffer), 0);
  return FrameTarget{address, static_cast<unsigned int>(
                                  std::min<jlong>(capacity, std::numeric_limits<unsigned int>::max()))};
}

// The refusals of the bitmap-taking step as the quiet road reports them.
void logRefused(EncodePixels::Refusal refusal) {
  switch (refusal) {
    case EncodePixels::Refusal::BitmapUnreadable:
      Logger::error(TAG) << "bitmap info error\n";
      return;
    case EncodePixels::Refusal::NotArgb8888:
      Logger::warn(TAG) << "the given bitmap format not supported\n";
      return;
    case EncodePixels::Refusal::PixelsUnreadable:
      Logger::error(TAG) << "lock pixels error\n";
      return;
    case EncodePixels::Refusal::TooLarge:
    case EncodePixels::Refusal::OutOfMemory:
      // libwebp refuses larger pictures anyway; no memory, no encode.
      Logger::error(TAG) << "encode error\n";
      return;
    default:
      return;
  }
}

void logWriteError(const std::string& path) {
  Logger::error(TAG) << "write file error " << path.c_str() << '\n';
}

void encodeRgba(JNIEnv* env, jobject bitmap, jstring path, jfloat quality) {
  if (path == nullptr) return;
  const std::optional<std::string> pathText = utf8PathOf(env, path);
  if (!pathText) return;
  if (!namesAFile(*pathText)) {
    logWriteError(*pathText);
    return;
  }
  EncodeResult encoded;
  uint32_t width = 0;
  uint32_t height = 0;
  {
    const EncodePixels pixels(env, bitmap);
    if (!pixels.ok()) {
      logRefused(pixels.refusal());
      return;
    }
    // libwebp refuses a quality outside 0 to 100 but lets NaN through.
    if (!(quality >= 0 && quality <= 100)) {
      Logger::error(TAG) << "encode error\n";
      return;
    }
    // Lossy at `quality`, libwebp's other settings its defaults, as
    // WebPEncodeRGBA encodes.
    EncodeSettings settings;
    settings.quality = quality;
    width = pixels.width();
    height = pixels.height();
    encoded = encodeStill(pixels.rows(), width, height, pixels.stride(), settings);
  }
  if (!encoded.ok()) {
    Logger::error(TAG) << "encode error\n";
    return;
  }
  if (replaceFile(pathText->c_str(), encoded.bytes.data(), encoded.bytes.size()).happened()) {
    logWriteError(*pathText);
    return;
  }
  Logger::debug(TAG) << "write file " << pathText->c_str() << width << 'x' << height << '\n';
}

// The next frame straight into an android.graphics.Bitmap, premultiplied as
// Android draws it unless the bitmap holds straight alpha (on every level
// from API 19, see BitmapAlpha). A bitmap that cannot take the frame leaves
// it untaken, so that the caller can try again with one that can.
void nextFrameIntoBitmap(JNIEnv* env, jobject receiver, jobject bitmap, jobject infoObject) {
  const LockedDecoder decoder(env, receiver);
  if (!decoder) return;
  AndroidBitmapInfo info{};
  if (bitmap == nullptr || AndroidBitmap_getInfo(env, bitmap, &info) != ANDROID_BITMAP_RESULT_SUCCESS) {
    Logger::error(TAG) << "bitmap info error\n";
    return;
  }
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

}  // namespace

extern "C" {

JNIEXPORT void JNICALL Java_com_brackwell_tessary_Tessary_checkWebPVersion(JNIEnv* env, jobject) noexcept {
  guarded(env, Road::Quiet, [] {
    const int muxVersion = WebPGetMuxVersion();
    const int demuxVersion = WebPGetDemuxVersion();
    const int decoderVersion = WebPGetDecoderVersion();
    Logger::debug(TAG) << "mux " << muxVersion << ", demux " << demuxVersion << ", decoder "
                       << decoderVersion;
  });
}

JNIEXPORT void JNICALL Java_com_brackwell_tessary_Tessary_initialize(JNIEnv* env, jobject receiver,
                                                                     jbyteArray image,
                                                                     jobject infoObject) noexcept {
  guarded(env, Road::Quiet, [&] {
    const jsize length = image != nullptr ? env->GetArrayLength(image) : 0;
    if (!makeRoomFor(env, static_cast<size_t>(length))) return;
    std::unique_ptr<WebPInternal> decoder =
        decoderForCopyOf(env, image, length, WebPInternal::RefusalRecords::Written);
    if (infoObject != nullptr && !fillWebPInfo(env, infoObject, decoder->info())) return;
    const std::optional<int> key = decoderKey(env, receiver);
    if (!key) return;
    // A repeated initialize replaces the image: the earlier decoder would
    // otherwise keep answering for this object while the info object
    // describes the new one, and the new decoder would leak.
    registerDecoder(env, receiver, *key, std::move(decoder));
  });
}

JNIEXPORT jboolean JNICALL Java_com_brackwell_tessary_Tessary_hasNextFrame(JNIEnv* env,
                                                                           jobject receiver) noexcept {
  return guarded(env, Road::Quiet, [&]() -> jboolean {
    const LockedDecoder decoder(env, receiver);
    return decoder && decoder->hasNextFrame() ? JNI_TRUE : JNI_FALSE;
  });
}

JNIEXPORT void JNICALL Java_com_brackwell_tessary_Tessary_nextFrame(JNIEnv* env, jobject receiver,
                                                                    jobject buffer,
                                                                    jobject infoObject) noexcept {
  guarded(env, Road::Quiet, [&] {
    const LockedDecoder decoder(env, receiver);
    if (!decoder) return;
    const std::optional<FrameTarget> target = frameTargetOf(env, buffer);
    if (!target) return;
    decoder->nextFrame(target->address, target->capacity);
    if (infoObject != nullptr) fillWebPInfo(env, infoObject, decoder->info());
  });
}

JNIEXPORT void JNICALL Java_com_brackwell_tessary_Tessary_nextFrameToBitmap(JNIEnv* env, jobject receiver,
                                                                            jobject bitmap,
                                                                            jobject infoObject) noexcept {
  guarded(env, Road::Quiet, [&] { nextFrameIntoBitmap(env, receiver, bitmap, infoObject); });
}

JNIEXPORT void JNICALL Java_com_brackwell_tessary_Tessary_release(JNIEnv* env, jobject receiver) noexcept {
  guarded(env, Road::Quiet, [&] {
    const std::optional<int> key = decoderKey(env, receiver);
    if (key) releaseDecoder(env, receiver, *key);
  });
}

JNIEXPORT void JNICALL Java_com_brackwell_tessary_Tessary_encodeRGBA(JNIEnv* env, jobject, jobject bitmap,
                                                                     jstring path, jfloat quality) noexcept {
  guarded(env, Road::Quiet, [&] { encodeRgba(env, bitmap, path, quality); });
}

}  // extern "C"
