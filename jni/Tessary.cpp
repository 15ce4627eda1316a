// JNI entry points of com.brackwell.tessary.Tessary for decoding.
//
// Every entry point returns at once, with the VM's exception pending, when a
// JNI lookup fails. Only seekToFrame raises exceptions of its own (misuse);
// the others report through the log alone, as their callers rely on. They
// are noexcept so that no C++ exception can ever unwind into the VM, and
// each holds its log records until its work is done (see
// Logger::RecordsAtReturn).
//
// Threads: any call on any object from any thread. Calls on one object wait
// for each other (see DecoderCalls).
#include "Tessary.h"

#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DecoderCalls.h"
#include "NativeMemory.h"
#include "DecoderRegistry.h"
#include "FillWebPInfo.h"
#include "JavaCalls.h"
#include "JniGuards.h"
#include "Logger.h"
#include "WebPInternal.h"

const char* const TAG = "Tessary";

namespace {

// A decoder over a private copy of the array; a null array reads as empty.
std::unique_ptr<WebPInternal> decoderForCopyOf(JNIEnv* env, jbyteArray image, jsize length) {
  return WebPInternal::overNewBlock(
      static_cast<size_t>(length),
      [&](unsigned char* block) { env->GetByteArrayRegion(image, 0, length, reinterpret_cast<jbyte*>(block)); },
      NativeMemory::imageLimits());
}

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

// True when the receiver holds an image; otherwise raises the
// IllegalStateException that the Java methods document, `purpose` saying
// what the image was wanted for (" to decode", or nothing).
bool holdsImage(JNIEnv* env, const LockedDecoder& decoder, const char* purpose) {
  if (decoder) return true;
  const std::string message = std::string("no image") + purpose + ": initialize first";
  throwJava(env, "java/lang/IllegalStateException", message.c_str());
  return false;
}

}  // namespace

extern "C" {

JNIEXPORT void JNICALL Java_com_brackwell_tessary_Tessary_checkWebPVersion(JNIEnv*, jobject) noexcept {
  const Logger::RecordsAtReturn records;
  const int muxVersion = WebPGetMuxVersion();
  const int demuxVersion = WebPGetDemuxVersion();
  const int decoderVersion = WebPGetDecoderVersion();
  Logger::debug(TAG) << "mux " << muxVersion << ", demux " << demuxVersion << ", decoder " << decoderVersion;
}

JNIEXPORT jlong JNICALL Java_com_brackwell_tessary_Tessary_droppedLogRecords(JNIEnv*, jclass) noexcept {
  return static_cast<jlong>(Logger::droppedRecords());
}

JNIEXPORT jstring JNICALL Java_com_brackwell_tessary_Tessary_version(JNIEnv* env, jclass) noexcept {
  auto text = [](int packed) {
    return std::to_string(packed >> 16) + "." + std::to_string((packed >> 8) & 0xff) + "." +
           std::to_string(packed & 0xff);
  };
  const std::string version = std::string("Tessary ") + TESSARY_VERSION + " (libwebp decoder " +
                              text(WebPGetDecoderVersion()) + ", encoder " + text(WebPGetEncoderVersion()) +
                              ", demux " + text(WebPGetDemuxVersion()) + ", mux " +
                              text(WebPGetMuxVersion()) + ")";
  return env->NewStringUTF(version.c_str());
}

JNIEXPORT void JNICALL Java_com_brackwell_tessary_Tessary_initialize(JNIEnv* env, jobject receiver,
                                                                     jbyteArray image,
                                                                     jobject infoObject) noexcept {
  const Logger::RecordsAtReturn records;
  const jsize length = image != nullptr ? env->GetArrayLength(image) : 0;
  if (!NativeMemory::makeRoomFor(env, static_cast<size_t>(length))) return;
  std::unique_ptr<WebPInternal> decoder = decoderForCopyOf(env, image, length);
  if (infoObject != nullptr && !fillWebPInfo(env, infoObject, decoder->info())) return;
  const std::optional<int> key = decoderKey(env, receiver);
  if (!key) return;
  // A repeated initialize replaces the image: the earlier decoder would
  // otherwise keep answering for this object while the info object describes
  // the new one, and the new decoder would leak.
  registerDecoder(env, receiver, *key, std::move(decoder));
}

JNIEXPORT jboolean JNICALL Java_com_brackwell_tessary_Tessary_hasNextFrame(JNIEnv* env,
                                                                           jobject receiver) noexcept {
  const Logger::RecordsAtReturn records;
  const LockedDecoder decoder(env, receiver);
  return decoder && decoder->hasNextFrame() ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT void JNICALL Java_com_brackwell_tessary_Tessary_nextFrame(JNIEnv* env, jobject receiver,
                                                                    jobject buffer,
                                                                    jobject infoObject) noexcept {
  const Logger::RecordsAtReturn records;
  const LockedDecoder decoder(env, receiver);
  if (!decoder) return;
  const std::optional<FrameTarget> target = frameTargetOf(env, buffer);
  if (!target) return;
  decoder->nextFrame(target->address, target->capacity);
  if (infoObject != nullptr) fillWebPInfo(env, infoObject, decoder->info());
}

// nextFrame(ByteBuffer): one call per frame, no reflection. The Java side
// asks the receiver's hashCode() and checks that the buffer is direct and
// writable; misuse throws here, and -1 says that no frame is left.
JNIEXPORT jint JNICALL Java_com_brackwell_tessary_Tessary_deliverFrame(JNIEnv* env, jobject receiver,
                                                                       jint key, jobject buffer) noexcept {
  const Logger::RecordsAtReturn records;
  const LockedDecoder decoder(env, receiver, key);
  if (!holdsImage(env, decoder, " to decode")) return -1;
  const WebPInfo image = decoder->info();
  const uint64_t frameBytes =
      uint64_t{static_cast<uint32_t>(image.canvasWidth)} * static_cast<uint32_t>(image.canvasHeight) * 4;
  void* address = env->GetDirectBufferAddress(buffer);
  const jlong capacity = env->GetDirectBufferCapacity(buffer);
  if (address == nullptr || capacity < 0 || static_cast<uint64_t>(capacity) < frameBytes) {
    const std::string message = "a frame takes " + std::to_string(frameBytes) + " bytes; the buffer has " +
                                std::to_string(std::max<jlong>(capacity, 0));
    throwJava(env, "java/lang/IllegalArgumentException", message.c_str());
    return -1;
  }
  if (!decoder->hasNextFrame()) return -1;
  // A ByteBuffer holds at most Integer.MAX_VALUE bytes, so the frame's size fits.
  decoder->nextFrame(address, static_cast<unsigned int>(frameBytes));
  return decoder->info().timeStamp;
}

// nextFrame(int[], offset, stride): the frame as ARGB ints, straight alpha,
// written in place into the array, which libwebp and the compositor fill as
// BGRA bytes: an ARGB int's bytes on the little-endian processors that the
// library is built for. Misuse throws; -1 says that no frame is left.
JNIEXPORT jint JNICALL Java_com_brackwell_tessary_Tessary_deliverArgbFrame(JNIEnv* env, jobject receiver,
                                                                           jint key, jintArray pixels,
                                                                           jint offset,
                                                                           jint scanlineStride) noexcept {
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
                "ARGB ints are BGRA bytes on little-endian processors only");
  const Logger::RecordsAtReturn records;
  const LockedDecoder decoder(env, receiver, key);
  if (!holdsImage(env, decoder, " to decode")) return -1;
  const WebPInfo image = decoder->info();
  const auto width = static_cast<int64_t>(image.canvasWidth);
  const auto height = static_cast<int64_t>(image.canvasHeight);
  const int64_t length = env->GetArrayLength(pixels);
  const int64_t end = offset + (height - 1) * scanlineStride + width;
  if (width > 0 && (offset < 0 || scanlineStride < width || end > length)) {
    const std::string message = "a frame of " + std::to_string(width) + " x " + std::to_string(height) +
                                " at offset " + std::to_string(offset) + ", " + std::to_string(scanlineStride) +
                                " ints a row, does not fit an array of " + std::to_string(length);
    throwJava(env, "java/lang/IllegalArgumentException", message.c_str());
    return -1;
  }
  if (!decoder->hasNextFrame()) return -1;
  {
    const ScopedCriticalArray array(env, pixels);
    if (array.get() == nullptr) return -1;
    auto* first = static_cast<uint8_t*>(array.get()) + static_cast<size_t>(offset) * 4;
    decoder->nextFrameInto(first, static_cast<size_t>(scanlineStride) * 4, PixelLayout::Bgra);
  }
  return decoder->info().timeStamp;
}

// The frame table as 7 ints a frame: x, y, width, height, duration, end time,
// and flags (WebPFrame's bits); null with an exception pending when the VM
// has no memory for it.
JNIEXPORT jintArray JNICALL Java_com_brackwell_tessary_Tessary_nativeFrameTable(JNIEnv* env, jobject receiver,
                                                                               jint key) noexcept {
  const Logger::RecordsAtReturn records;
  const LockedDecoder decoder(env, receiver, key);
  if (!holdsImage(env, decoder, "")) return nullptr;
  constexpr size_t kFields = 7;
  const std::vector<FrameRecord> table = decoder->frameTable();
  std::vector<jint> packed;
  packed.reserve(table.size() * kFields);
  for (const FrameRecord& frame : table) {
    const jint flags = (frame.hasAlpha ? 1 : 0) | (frame.lossless ? 2 : 0) | (frame.blend ? 4 : 0) |
                       (frame.disposeToBackground ? 8 : 0) | (frame.keyFrame ? 16 : 0);
    packed.insert(packed.end(), {static_cast<jint>(frame.x), static_cast<jint>(frame.y),
                                 static_cast<jint>(frame.width), static_cast<jint>(frame.height),
                                 static_cast<jint>(frame.durationMs), frame.endTimeMs, flags});
  }
  // Frame counts are bounded by the container's 32-bit sizes: 7 ints a frame fit.
  const auto length = static_cast<jsize>(packed.size());
  jintArray array = env->NewIntArray(length);
  if (array != nullptr) env->SetIntArrayRegion(array, 0, length, packed.data());
  return array;
}

JNIEXPORT jboolean JNICALL Java_com_brackwell_tessary_Tessary_nativeTimeAsBrowsers(JNIEnv* env, jobject receiver,
                                                                                   jint key,
                                                                                   jboolean browsers) noexcept {
  const Logger::RecordsAtReturn records;
  const LockedDecoder decoder(env, receiver, key);
  if (!decoder) return JNI_FALSE;
  decoder->timeAsBrowsers(browsers == JNI_TRUE);
  return JNI_TRUE;
}

// A metadata chunk's payload as a new byte[] (kind 0 ICC, 1 EXIF, 2 XMP), or
// null when the image has none.
JNIEXPORT jbyteArray JNICALL Java_com_brackwell_tessary_Tessary_nativeMetadata(JNIEnv* env, jobject receiver,
                                                                              jint key, jint kind) noexcept {
  static const char* const kChunks[] = {"ICCP", "EXIF", "XMP "};
  const Logger::RecordsAtReturn records;
  const LockedDecoder decoder(env, receiver, key);
  if (!holdsImage(env, decoder, "")) return nullptr;
  if (kind < 0 || kind > 2) return nullptr;
  const WebPInternal::Bytes chunk = decoder->metadataChunk(kChunks[kind]);
  // A chunk lies within the image's bytes, which came from a Java array.
  if (chunk.data == nullptr) return nullptr;
  const auto length = static_cast<jsize>(chunk.size);
  jbyteArray array = env->NewByteArray(length);
  if (array != nullptr) env->SetByteArrayRegion(array, 0, length, reinterpret_cast<const jbyte*>(chunk.data));
  return array;
}

JNIEXPORT jboolean JNICALL Java_com_brackwell_tessary_Tessary_lastFrameDamaged(JNIEnv* env, jobject receiver,
                                                                                jint key) noexcept {
  const Logger::RecordsAtReturn records;
  const LockedDecoder decoder(env, receiver, key);
  return decoder && decoder->lastFrameDamaged() ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT void JNICALL Java_com_brackwell_tessary_Tessary_seekToFrame(JNIEnv* env, jobject receiver,
                                                                      jint index) noexcept {
  const Logger::RecordsAtReturn records;
  const LockedDecoder decoder(env, receiver);
  if (env->ExceptionCheck()) return;
  if (!holdsImage(env, decoder, " to seek in")) return;
  if (index < 0 || !decoder->seekToFrame(static_cast<uint32_t>(index))) {
    const std::string message = "frame " + std::to_string(index) +
                                " is not a frame of this image, which has " +
                                std::to_string(decoder->info().frameCount);
    throwJava(env, "java/lang/IllegalArgumentException", message.c_str());
  }
}

// setTargetSize and setTargetRegion: the Java side has checked that the sizes
// are positive and raises the exception that the answer names. A region
// width of 0 stands for the whole canvas.
JNIEXPORT jint JNICALL Java_com_brackwell_tessary_Tessary_nativeSetTarget(JNIEnv* env, jobject receiver,
                                                                          jint key, jint x, jint y,
                                                                          jint width, jint height,
                                                                          jint targetWidth, jint targetHeight,
                                                                          jobject infoObject) noexcept {
  const Logger::RecordsAtReturn records;
  const LockedDecoder decoder(env, receiver, key);
  if (!decoder) return static_cast<jint>(WebPInternal::TargetRefusal::NoImage);
  const auto shownWidth = static_cast<uint32_t>(targetWidth);
  const auto shownHeight = static_cast<uint32_t>(targetHeight);
  const TargetSize target = width == 0 ? decoder->wholeCanvasAt(shownWidth, shownHeight)
                                       : TargetSize{static_cast<uint32_t>(x),
                                                    static_cast<uint32_t>(y),
                                                    static_cast<uint32_t>(width),
                                                    static_cast<uint32_t>(height),
                                                    shownWidth,
                                                    shownHeight};
  const WebPInternal::TargetRefusal refusal = decoder->setTarget(target);
  if (refusal != WebPInternal::TargetRefusal::None) return static_cast<jint>(refusal);
  decoder.recountMemory();
  if (infoObject != nullptr) fillWebPInfo(env, infoObject, decoder->info());
  return static_cast<jint>(WebPInternal::TargetRefusal::None);
}

JNIEXPORT void JNICALL Java_com_brackwell_tessary_Tessary_release(JNIEnv* env, jobject receiver) noexcept {
  const Logger::RecordsAtReturn records;
  const std::optional<int> key = decoderKey(env, receiver);
  if (key) releaseDecoder(env, receiver, *key);
}

JNIEXPORT void JNICALL Java_com_brackwell_tessary_Tessary_releaseUnreachable(JNIEnv* env, jclass) noexcept {
  releaseUnreachable(env);
}

JNIEXPORT jint JNICALL Java_com_brackwell_tessary_Tessary_registeredDecoders(JNIEnv*, jclass) noexcept {
  return static_cast<jint>(DecoderRegistry::size());
}

JNIEXPORT jlong JNICALL Java_com_brackwell_tessary_Tessary_nativeBytesHeld(JNIEnv*, jclass) noexcept {
  return static_cast<jlong>(DecoderRegistry::bytesHeld());
}

}  // extern "C"
