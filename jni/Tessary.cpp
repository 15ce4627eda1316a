// The JNI entry points of com.brackwell.tessary.Tessary that throw, beside
// the quiet ones that report only to the log (see TessaryQuiet.cpp): the
// lean, int and retained roads, the frame table, metadata, seeking, target
// sizes, the typed open. They
// keep Java's habits: misuse raises IllegalArgumentException or
// IllegalStateException, as the Java methods document; numbers that Java
// reads come from the wire (Wire.h).
//
// Threads: any call on any object from any thread. Calls on one object wait
// for each other (see DecoderCalls).
#include "jni/Tessary.h"

#include <android/bitmap.h>
#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "decode/WebPInternal.h"
#include "jni/BitmapAlpha.h"
#include "jni/DecoderCalls.h"
#include "jni/DecoderRegistry.h"
#include "jni/EntryGuard.h"
#include "jni/FillWebPInfo.h"
#include "jni/JavaCalls.h"
#include "jni/JniGuards.h"
#include "jni/NativeMemory.h"
#include "jni/PixelLock.h"
#include "jni/Reclaim.h"
#include "jni/Wire.h"
#include "log/Logger.h"

namespace {

// True when the receiver holds an image; otherwise raises the
// IllegalStateException that the Java methods document, `purpose` saying
// what the image was wanted for (" to decode", or nothing).
bool holdsImage(JNIEnv* env, const LockedDecoder& decoder, const char* purpose) {
  if (decoder) return true;
  if (env->ExceptionCheck()) return false;
  const std::string message = std::string("no image") + purpose + ": initialize first";
  throwJava(env, "java/lang/IllegalStateException", message.c_str());
  return false;
}

jint wireOf(WebPInternal::TargetRefusal refusal) {
  using Refusal = WebPInternal::TargetRefusal;
  switch (refusal) {
    case Refusal::None:
      return wire::kTargetSet;
    case Refusal::NoImage:
      return wire::kTargetNoImage;
    case Refusal::FrameDelivered:
      return wire::kTargetFrameDelivered;
    case Refusal::OutOfRange:
      return wire::kTargetOutOfRange;
    case Refusal::RegionOfAnimation:
      return wire::kTargetRegionOfAnimation;
    case Refusal::HeightTooFine:
      return wire::kTargetHeightTooFine;
    case Refusal::OutOfMemory:
      break;
  }
  return wire::kTargetOutOfMemory;
}

jint wireOf(WebPInternal::Refusal refusal) {
  using Refusal = WebPInternal::Refusal;
  switch (refusal) {
    case Refusal::Truncated:
      return wire::kRefusedTruncated;
    case Refusal::OverPixelBudget:
      return wire::kRefusedOverPixelBudget;
    case Refusal::OverWorkBudget:
      return wire::kRefusedOverWorkBudget;
    case Refusal::AnimationRefused:
      return wire::kRefusedAnimation;
    case Refusal::OutOfMemory:
      return wire::kRefusedOutOfMemory;
    case Refusal::None:
    case Refusal::NotWebP:
      break;
  }
  return wire::kRefusedNotWebP;
}

jint flagsOf(const FrameRecord& frame) {
  return (frame.hasAlpha ? wire::kFrameHasAlpha : 0) | (frame.lossless ? wire::kFrameLossless : 0) |
         (frame.blend ? wire::kFrameBlends : 0) | (frame.disposeToBackground ? wire::kFrameDisposes : 0) |
         (frame.keyFrame ? wire::kFrameKey : 0);
}

// Raises com.brackwell.tessary.ImageRefusedException(reason, message).
void throwRefused(JNIEnv* env, jint reason, const std::string& message) {
  ScopedLocalRef<jclass> exceptionClass(env, env->FindClass("com/brackwell/tessary/ImageRefusedException"));
  if (exceptionClass.get() == nullptr) return;
  const jmethodID construct = env->GetMethodID(exceptionClass.get(), "<init>", "(ILjava/lang/String;)V");
  if (construct == nullptr) return;
  ScopedLocalRef<jstring> text(env, env->NewStringUTF(message.c_str()));
  if (text.get() == nullptr) return;
  ScopedLocalRef<jobject> exception(env, env->NewObject(exceptionClass.get(), construct, reason, text.get()));
  if (exception.get() != nullptr) env->Throw(static_cast<jthrowable>(exception.get()));
}

// The shown frame's size.
struct FrameSize {
  int64_t width;
  int64_t height;
};

FrameSize frameSizeOf(const WebPInfo& image) { return {image.canvasWidth, image.canvasHeight}; }

// Where a frame of `size` goes in a direct buffer, as tight RGBA rows; null,
// with an IllegalArgumentException raised, when the buffer cannot hold it.
uint8_t* bufferRowsFor(JNIEnv* env, jobject buffer, FrameSize size) {
  const uint64_t frameBytes = static_cast<uint64_t>(size.width) * static_cast<uint64_t>(size.height) * 4;
  void* address = env->GetDirectBufferAddress(buffer);
  const jlong capacity = env->GetDirectBufferCapacity(buffer);
  if (address != nullptr && capacity >= 0 && static_cast<uint64_t>(capacity) >= frameBytes) {
    return static_cast<uint8_t*>(address);
  }
  const std::string message = "a frame takes " + std::to_string(frameBytes) + " bytes; the buffer has " +
                              std::to_string(std::max<jlong>(capacity, 0));
  throwJava(env, "java/lang/IllegalArgumentException", message.c_str());
  return nullptr;
}

// Whether a frame of `size` fits the array from `offset` on, `stride` ints a
// row; raises IllegalArgumentException when it does not.
bool fitsInts(JNIEnv* env, jintArray pixels, jint offset, jint stride, FrameSize size) {
  const int64_t length = env->GetArrayLength(pixels);
  const int64_t end = offset + (size.height - 1) * stride + size.width;
  if (size.width <= 0 || (offset >= 0 && stride >= size.width && end <= length)) return true;
  const std::string message = "a frame of " + std::to_string(size.width) + " x " +
                              std::to_string(size.height) + " at offset " + std::to_string(offset) + ", " +
                              std::to_string(stride) + " ints a row, does not fit an array of " +
                              std::to_string(length);
  throwJava(env, "java/lang/IllegalArgumentException", message.c_str());
  return false;
}

// Java's int pixels are ARGB words: BGRA bytes on a little-endian processor.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "ARGB ints are BGRA bytes on little-endian processors only");

// Runs `deliver` with the array's first frame row, held in place meanwhile.
template <typename Deliver>
void withIntRows(JNIEnv* env, jintArray pixels, jint offset, Deliver deliver) {
  const ScopedCriticalArray array(env, pixels);
  if (array.get() != nullptr) deliver(static_cast<uint8_t*>(array.get()) + static_cast<size_t>(offset) * 4);
}

jint deliverFrame(JNIEnv* env, jobject receiver, jint key, jobject buffer) {
  const LockedDecoder decoder(env, receiver, key);
  if (!holdsImage(env, decoder, " to decode")) return wire::kNoFrame;
  const FrameSize size = frameSizeOf(decoder->info());
  uint8_t* rows = bufferRowsFor(env, buffer, size);
  if (rows == nullptr || !decoder->hasNextFrame()) return wire::kNoFrame;
  // A ByteBuffer holds at most Integer.MAX_VALUE bytes, so the frame's size fits.
  decoder->nextFrame(rows, static_cast<unsigned int>(size.width * size.height * 4));
  return decoder->info().timeStamp;
}

jint deliverArgbFrame(JNIEnv* env, jobject receiver, jint key, jintArray pixels, jint offset,
                      jint scanlineStride) {
  const LockedDecoder decoder(env, receiver, key);
  if (!holdsImage(env, decoder, " to decode")) return wire::kNoFrame;
  if (!fitsInts(env, pixels, offset, scanlineStride, frameSizeOf(decoder->info())) ||
      !decoder->hasNextFrame()) {
    return wire::kNoFrame;
  }
  bool delivered = false;
  withIntRows(env, pixels, offset, [&](uint8_t* rows) {
    decoder->nextFrameInto(rows, static_cast<size_t>(scanlineStride) * 4, PixelLayout::Bgra);
    delivered = true;
  });
  return delivered ? decoder->info().timeStamp : wire::kNoFrame;
}

// The next frame into a retained destination (RetainedFrame): `held` says
// which delivery its pixels hold and is marked with this one, `changed`
// receives the rectangle written.
jint deliverRetained(JNIEnv* env, jobject receiver, jint key, jobject pixels, jint kind, jint offset,
                     jint stride, jlongArray heldArray, jintArray changedArray) {
  const LockedDecoder decoder(env, receiver, key);
  if (!holdsImage(env, decoder, " to decode")) return wire::kNoFrame;
  jlong heldFields[wire::kHeldFields] = {};
  env->GetLongArrayRegion(heldArray, 0, wire::kHeldFields, heldFields);
  if (env->ExceptionCheck()) return wire::kNoFrame;
  DeliveryHistory::Mark held{static_cast<uint64_t>(heldFields[0]), static_cast<uint64_t>(heldFields[1])};
  const FrameSize size = frameSizeOf(decoder->info());
  Area written;
  bool delivered = false;
  const auto deliver = [&](uint8_t* rows, size_t rowStride, PixelLayout layout) {
    if (!decoder->hasNextFrame()) return;
    written = decoder->nextFrameRetained(rows, rowStride, layout, held);
    delivered = true;
  };
  if (kind == wire::kRetainedBuffer) {
    uint8_t* rows = bufferRowsFor(env, pixels, size);
    if (rows != nullptr) deliver(rows, static_cast<size_t>(size.width) * 4, PixelLayout::Rgba);
  } else if (kind == wire::kRetainedInts) {
    const auto ints = static_cast<jintArray>(pixels);
    if (fitsInts(env, ints, offset, stride, size)) {
      withIntRows(env, ints, offset,
                  [&](uint8_t* rows) { deliver(rows, static_cast<size_t>(stride) * 4, PixelLayout::Bgra); });
    }
  } else if (kind == wire::kRetainedBitmap) {
    AndroidBitmapInfo info{};
    if (AndroidBitmap_getInfo(env, pixels, &info) != ANDROID_BITMAP_RESULT_SUCCESS ||
        info.format != ANDROID_BITMAP_FORMAT_RGBA_8888 || info.width != size.width ||
        info.height != size.height || info.stride < uint64_t{info.width} * 4) {
      if (!env->ExceptionCheck()) {
        const std::string message = "frames of " + std::to_string(size.width) + " x " +
                                    std::to_string(size.height) + " go into an ARGB_8888 bitmap of that size";
        throwJava(env, "java/lang/IllegalArgumentException", message.c_str());
      }
      return wire::kNoFrame;
    }
    const std::optional<BitmapAlpha> alpha = alphaOf(env, pixels, info);
    if (!alpha) return wire::kNoFrame;
    const ScopedPixelLock lock(env, pixels);
    if (lock.pixels() == nullptr) {
      if (!env->ExceptionCheck()) {
        throwJava(env, "java/lang/IllegalStateException", "the bitmap's pixels cannot be locked: recycled?");
      }
      return wire::kNoFrame;
    }
    deliver(lock.pixels(), info.stride, rgbaLayout(*alpha != BitmapAlpha::Straight));
  }
  if (env->ExceptionCheck()) return wire::kNoFrame;
  heldFields[0] = static_cast<jlong>(held.series);
  heldFields[1] = static_cast<jlong>(held.delivery);
  env->SetLongArrayRegion(heldArray, 0, wire::kHeldFields, heldFields);
  const jint changedFields[wire::kChangedFields] = {
      static_cast<jint>(written.x), static_cast<jint>(written.y), static_cast<jint>(written.width),
      static_cast<jint>(written.height)};
  env->SetIntArrayRegion(changedArray, 0, wire::kChangedFields, changedFields);
  return delivered ? decoder->info().timeStamp : wire::kNoFrame;
}

jintArray frameTable(JNIEnv* env, jobject receiver, jint key) {
  const LockedDecoder decoder(env, receiver, key);
  if (!holdsImage(env, decoder, "")) return nullptr;
  const std::vector<FrameRecord> table = decoder->frameTable();
  std::vector<jint> packed;
  packed.reserve(table.size() * wire::kFrameFields);
  for (const FrameRecord& frame : table) {
    packed.insert(packed.end(), {static_cast<jint>(frame.x), static_cast<jint>(frame.y),
                                 static_cast<jint>(frame.width), static_cast<jint>(frame.height),
                                 static_cast<jint>(frame.durationMs), frame.endTimeMs, flagsOf(frame)});
  }
  // Frame counts are bounded by the container's 32-bit sizes: the ints fit.
  const auto length = static_cast<jsize>(packed.size());
  jintArray array = env->NewIntArray(length);
  if (array != nullptr) env->SetIntArrayRegion(array, 0, length, packed.data());
  return array;
}

jbyteArray metadata(JNIEnv* env, jobject receiver, jint key, jint kind) {
  const LockedDecoder decoder(env, receiver, key);
  if (!holdsImage(env, decoder, "")) return nullptr;
  const char* fourCc = kind == wire::kMetadataIcc    ? "ICCP"
                       : kind == wire::kMetadataExif ? "EXIF"
                       : kind == wire::kMetadataXmp  ? "XMP "
                                                     : nullptr;
  if (fourCc == nullptr) return nullptr;
  const WebPInternal::Bytes chunk = decoder->metadataChunk(fourCc);
  // A chunk lies within the image's bytes, which came from a Java array.
  if (chunk.data == nullptr) return nullptr;
  const auto length = static_cast<jsize>(chunk.size);
  jbyteArray array = env->NewByteArray(length);
  if (array != nullptr) env->SetByteArrayRegion(array, 0, length, reinterpret_cast<const jbyte*>(chunk.data));
  return array;
}

void seek(JNIEnv* env, jobject receiver, jint index) {
  const LockedDecoder decoder(env, receiver);
  if (!holdsImage(env, decoder, " to seek in")) return;
  if (index < 0 || !decoder->seekToFrame(static_cast<uint32_t>(index))) {
    const std::string message = "frame " + std::to_string(index) +
                                " is not a frame of this image, which has " +
                                std::to_string(decoder->info().frameCount);
    throwJava(env, "java/lang/IllegalArgumentException", message.c_str());
  }
}

jint setTarget(JNIEnv* env, jobject receiver, jint key, const TargetSize* region, uint32_t width,
               uint32_t height, jobject infoObject) {
  const LockedDecoder decoder(env, receiver, key);
  if (!decoder) return wire::kTargetNoImage;
  const TargetSize target = region != nullptr ? *region : decoder->wholeCanvasAt(width, height);
  const WebPInternal::TargetRefusal refusal = decoder->setTarget(target);
  if (refusal != WebPInternal::TargetRefusal::None) return wireOf(refusal);
  decoder.recountMemory();
  if (infoObject != nullptr) fillWebPInfo(env, infoObject, decoder->info());
  return wire::kTargetSet;
}

}  // namespace

extern "C" {

JNIEXPORT jstring JNICALL Java_com_brackwell_tessary_Tessary_version(JNIEnv* env, jclass) noexcept {
  return guarded(env, Road::Throwing, [&] {
    auto text = [](int packed) {
      return std::to_string(packed >> 16) + "." + std::to_string((packed >> 8) & 0xff) + "." +
             std::to_string(packed & 0xff);
    };
    const std::string version = std::string("Tessary ") + TESSARY_VERSION + " (libwebp decoder " +
                                text(WebPGetDecoderVersion()) + ", encoder " + text(WebPGetEncoderVersion()) +
                                ", demux " + text(WebPGetDemuxVersion()) + ", mux " +
                                text(WebPGetMuxVersion()) + ")";
    return env->NewStringUTF(version.c_str());
  });
}

JNIEXPORT jlong JNICALL Java_com_brackwell_tessary_Tessary_droppedLogRecords(JNIEnv*, jclass) noexcept {
  return static_cast<jlong>(Logger::droppedRecords());
}

// nextFrame(ByteBuffer): one call per frame, no reflection. The Java side
// asks the receiver's hashCode() and checks that the buffer is direct and
// writable; misuse throws here, and kNoFrame says that no frame is left.
JNIEXPORT jint JNICALL Java_com_brackwell_tessary_Tessary_deliverFrame(JNIEnv* env, jobject receiver,
                                                                       jint key, jobject buffer) noexcept {
  return guarded(env, Road::Throwing, [&] { return deliverFrame(env, receiver, key, buffer); });
}

// nextFrame(int[], offset, stride): the frame as ARGB ints, straight alpha,
// written in place into the array, which libwebp and the compositor fill as
// BGRA bytes: an ARGB int's bytes on the little-endian processors that the
// library is built for.
JNIEXPORT jint JNICALL Java_com_brackwell_tessary_Tessary_deliverArgbFrame(JNIEnv* env, jobject receiver,
                                                                           jint key, jintArray pixels,
                                                                           jint offset,
                                                                           jint scanlineStride) noexcept {
  return guarded(env, Road::Throwing,
                 [&] { return deliverArgbFrame(env, receiver, key, pixels, offset, scanlineStride); });
}

JNIEXPORT jint JNICALL Java_com_brackwell_tessary_Tessary_deliverRetained(JNIEnv* env, jobject receiver,
                                                                          jint key, jobject pixels, jint kind,
                                                                          jint offset, jint stride,
                                                                          jlongArray held,
                                                                          jintArray changed) noexcept {
  return guarded(env, Road::Throwing, [&] {
    return deliverRetained(env, receiver, key, pixels, kind, offset, stride, held, changed);
  });
}

JNIEXPORT jintArray JNICALL Java_com_brackwell_tessary_Tessary_nativeFrameTable(JNIEnv* env, jobject receiver,
                                                                                jint key) noexcept {
  return guarded(env, Road::Throwing, [&] { return frameTable(env, receiver, key); });
}

JNIEXPORT jboolean JNICALL Java_com_brackwell_tessary_Tessary_nativeTimeAsBrowsers(
    JNIEnv* env, jobject receiver, jint key, jboolean browsers) noexcept {
  return guarded(env, Road::Throwing, [&]() -> jboolean {
    const LockedDecoder decoder(env, receiver, key);
    if (!decoder) return JNI_FALSE;
    decoder->timeAsBrowsers(browsers == JNI_TRUE);
    return JNI_TRUE;
  });
}

// A metadata chunk's payload as a new byte[], or null when the image has none.
JNIEXPORT jbyteArray JNICALL Java_com_brackwell_tessary_Tessary_nativeMetadata(JNIEnv* env, jobject receiver,
                                                                               jint key, jint kind) noexcept {
  return guarded(env, Road::Throwing, [&] { return metadata(env, receiver, key, kind); });
}

JNIEXPORT jboolean JNICALL Java_com_brackwell_tessary_Tessary_lastFrameDamaged(JNIEnv* env, jobject receiver,
                                                                               jint key) noexcept {
  return guarded(env, Road::Throwing, [&]() -> jboolean {
    const LockedDecoder decoder(env, receiver, key);
    return decoder && decoder->lastFrameDamaged() ? JNI_TRUE : JNI_FALSE;
  });
}

JNIEXPORT void JNICALL Java_com_brackwell_tessary_Tessary_seekToFrame(JNIEnv* env, jobject receiver,
                                                                      jint index) noexcept {
  guarded(env, Road::Throwing, [&] { seek(env, receiver, index); });
}

// setTargetSize and setTargetRegion: the Java side has checked that the
// sizes are positive and raises the exception that the answer names. A
// region width of 0 stands for the whole canvas.
JNIEXPORT jint JNICALL Java_com_brackwell_tessary_Tessary_nativeSetTarget(JNIEnv* env, jobject receiver,
                                                                          jint key, jint x, jint y,
                                                                          jint width, jint height,
                                                                          jint targetWidth, jint targetHeight,
                                                                          jobject infoObject) noexcept {
  return guarded(env, Road::Throwing, [&] {
    const TargetSize region{static_cast<uint32_t>(x),           static_cast<uint32_t>(y),
                            static_cast<uint32_t>(width),       static_cast<uint32_t>(height),
                            static_cast<uint32_t>(targetWidth), static_cast<uint32_t>(targetHeight)};
    return setTarget(env, receiver, key, width == 0 ? nullptr : &region, static_cast<uint32_t>(targetWidth),
                     static_cast<uint32_t>(targetHeight), infoObject);
  });
}

// Tessary.open: the receiver's decoder over a copy of the image, or
// ImageRefusedException with the reason, and then no decoder and no record.
JNIEXPORT void JNICALL Java_com_brackwell_tessary_Tessary_nativeOpen(JNIEnv* env, jobject receiver, jint key,
                                                                     jbyteArray image) noexcept {
  guarded(env, Road::Throwing, [&] {
    const jsize length = env->GetArrayLength(image);
    if (!makeRoomFor(env, static_cast<size_t>(length))) return;
    std::unique_ptr<WebPInternal> decoder =
        decoderForCopyOf(env, image, length, WebPInternal::RefusalRecords::Left);
    if (decoder->inert()) {
      throwRefused(env, wireOf(decoder->refusal()), decoder->refusalText());
      return;
    }
    registerDecoder(env, receiver, key, std::move(decoder));
  });
}

// Tessary.openArriving: a decoder that takes its file in pieces.
JNIEXPORT void JNICALL Java_com_brackwell_tessary_Tessary_nativeOpenArriving(JNIEnv* env, jobject receiver,
                                                                             jint key) noexcept {
  guarded(env, Road::Throwing,
          [&] { registerDecoder(env, receiver, key, WebPInternal::arriving(NativeMemory::imageLimits())); });
}

// Tessary.append: the next bytes of an arriving file. Answers whether more
// may come; raises ImageRefusedException once the bytes prove the file bad.
JNIEXPORT jboolean JNICALL Java_com_brackwell_tessary_Tessary_nativeAppend(JNIEnv* env, jobject receiver,
                                                                           jint key, jbyteArray bytes,
                                                                           jint offset,
                                                                           jint length) noexcept {
  return guarded(env, Road::Throwing, [&]() -> jboolean {
    const LockedDecoder decoder(env, receiver, key);
    if (!holdsImage(env, decoder, "")) return JNI_FALSE;
    {
      // The Java side has checked the range. Copied once, straight into the
      // decoder's block; no JNI call until the array is given back.
      const ScopedCriticalArray array(env, bytes);
      if (array.get() == nullptr) return JNI_FALSE;
      decoder->append(static_cast<const uint8_t*>(array.get()) + offset, static_cast<size_t>(length));
    }
    decoder.recountMemory();
    if (decoder->refused()) throwRefused(env, wireOf(decoder->refusal()), decoder->refusalText());
    return decoder->awaitingBytes() ? JNI_TRUE : JNI_FALSE;
  });
}

// Tessary.finish: no more bytes; raises ImageRefusedException when the file
// did not come whole or turned out bad.
JNIEXPORT void JNICALL Java_com_brackwell_tessary_Tessary_nativeFinish(JNIEnv* env, jobject receiver,
                                                                       jint key) noexcept {
  guarded(env, Road::Throwing, [&] {
    const LockedDecoder decoder(env, receiver, key);
    if (!holdsImage(env, decoder, "")) return;
    decoder->finish();
    if (decoder->refused()) throwRefused(env, wireOf(decoder->refusal()), decoder->refusalText());
  });
}

// Tessary.rowsSoFar: a still's rows decoded from the bytes come so far, as
// ARGB ints.
JNIEXPORT jint JNICALL Java_com_brackwell_tessary_Tessary_nativeRowsSoFar(JNIEnv* env, jobject receiver,
                                                                          jint key, jintArray pixels,
                                                                          jint offset, jint scanlineStride,
                                                                          jint fromRow) noexcept {
  return guarded(env, Road::Throwing, [&]() -> jint {
    const LockedDecoder decoder(env, receiver, key);
    if (!holdsImage(env, decoder, "")) return 0;
    const WebPInfo info = decoder->info();
    if (info.canvasWidth == 0 || !fitsInts(env, pixels, offset, scanlineStride, frameSizeOf(info))) {
      return 0;
    }
    uint32_t rows = 0;
    withIntRows(env, pixels, offset, [&](uint8_t* start) {
      rows = decoder->rowsSoFar(start, static_cast<size_t>(scanlineStride) * 4, PixelLayout::Bgra,
                                static_cast<uint32_t>(std::max(fromRow, 0)));
    });
    decoder.recountMemory();
    return static_cast<jint>(rows);
  });
}

// Tessary.awaitingBytes.
JNIEXPORT jboolean JNICALL Java_com_brackwell_tessary_Tessary_nativeAwaitingBytes(JNIEnv* env,
                                                                                  jobject receiver,
                                                                                  jint key) noexcept {
  return guarded(env, Road::Throwing, [&]() -> jboolean {
    const LockedDecoder decoder(env, receiver, key);
    return decoder && decoder->awaitingBytes() ? JNI_TRUE : JNI_FALSE;
  });
}

JNIEXPORT jboolean JNICALL Java_com_brackwell_tessary_Tessary_nativeInfo(JNIEnv* env, jobject receiver,
                                                                         jint key,
                                                                         jobject infoObject) noexcept {
  return guarded(env, Road::Throwing, [&]() -> jboolean {
    const LockedDecoder decoder(env, receiver, key);
    return decoder && fillWebPInfo(env, infoObject, decoder->info()) ? JNI_TRUE : JNI_FALSE;
  });
}

JNIEXPORT void JNICALL Java_com_brackwell_tessary_Tessary_releaseUnreachable(JNIEnv* env, jclass) noexcept {
  guarded(env, Road::Throwing, [&] { releaseUnreachable(env); });
}

JNIEXPORT jint JNICALL Java_com_brackwell_tessary_Tessary_registeredDecoders(JNIEnv*, jclass) noexcept {
  return static_cast<jint>(DecoderRegistry::size());
}

JNIEXPORT jlong JNICALL Java_com_brackwell_tessary_Tessary_nativeBytesHeld(JNIEnv*, jclass) noexcept {
  return static_cast<jlong>(NativeMemory::held(NativeMemory::Holder::Decoders));
}

// The wire's values in their order, for the test that Java's match them.
JNIEXPORT jintArray JNICALL Java_com_brackwell_tessary_Wire_nativeValues(JNIEnv* env, jclass) noexcept {
  return guarded(env, Road::Throwing, [&] {
    const auto length = static_cast<jsize>(std::size(wire::kAll));
    jintArray array = env->NewIntArray(length);
    if (array != nullptr) env->SetIntArrayRegion(array, 0, length, wire::kAll);
    return array;
  });
}

}  // extern "C"
