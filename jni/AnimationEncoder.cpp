// JNI entry points of com.brackwell.tessary.AnimationEncoder: an animation
// encoded frame by frame, held by its Java object through a handle (see
// NativeHandle.h). Misuse and failures are exceptions (see EncodeBridge).
//
// Threads: an encoder's calls are serialised by its Java object, which also
// never hands over a handle that was deleted.
#include <jni.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "encode/AnimationEncode.h"
#include "jni/EncodeBridge.h"
#include "jni/EncodePixels.h"
#include "jni/EntryGuard.h"
#include "jni/JavaCalls.h"
#include "jni/NativeHandle.h"
#include "jni/NativeMemory.h"
#include "jni/Reclaim.h"
#include "jni/Tessary.h"
#include "log/Logger.h"

namespace {

// An encoder and what it is counted for against the memory limit.
struct CountedEncoder {
  // Held through a pointer that the entry points dereference unchecked, so a handle is made only
  // around an encoder that was created successfully.
  std::unique_ptr<AnimationEncode> encoder;
  HeldBytes held;

  // Replaces the counted figure with what the encoder reports now. It has to run after anything
  // that can change the encoder's holdings, or the memory limit works from a stale number.
  void recount() { held.recount(encoder->bytesHeld()); }
};

// Fills its argument with the pixels of one frame.
using PixelSource = std::function<void(std::optional<EncodePixels>& pixels)>;

// Shared path of both add calls. The source builds the pixels inside an inner block, and the
// outcome leaves that block in plain variables, so that the exception can be chosen once the
// pixels are gone.
void addFrameFrom(JNIEnv* env, jlong handle, jint durationMs, const PixelSource& source) {
  CountedEncoder& counted = fromHandle<CountedEncoder>(handle);
  AnimationEncode& encoder = *counted.encoder;
  // Asked before the source runs, so a shortage ends the call with no pixels taken and the encoder
  // unchanged.
  if (!makeRoomFor(env, encoder.bytesPerFrame())) return;
  std::string mismatch;
  EncodeError failure;
  EncodePixels::Refusal refused = EncodePixels::Refusal::None;
  {
    // The pixels are given back before any exception is raised.
    std::optional<EncodePixels> pixels;
    // The source must fill the optional even when it cannot get the pixels, because the next line
    // reads the refusal from it unchecked.
    source(pixels);
    refused = pixels->refusal();
    if (!pixels->ok()) {
      // Nothing to add.
    } else if (pixels->width() != encoder.width() || pixels->height() != encoder.height()) {
      // Both sides must match exactly; nothing is scaled or cropped. On a 100 x 80 canvas, a frame
      // of 80 x 100 gives "a frame of 80 x 100 does not fit the 100 x 80 canvas".
      mismatch = "a frame of " + std::to_string(pixels->width()) + " x " + std::to_string(pixels->height()) +
                 " does not fit the " + std::to_string(encoder.width()) + " x " +
                 std::to_string(encoder.height()) + " canvas";
    } else {
      // The cast would turn a duration of -1 into 4294967295, so this line relies on durationMs
      // being zero or more.
      failure = encoder.add(pixels->rows(), pixels->stride(), static_cast<uint32_t>(durationMs));
      // Runs whether or not the add succeeded, so the count follows the encoder either way.
      counted.recount();
    }
  }
  // One chain, so at most one of these exceptions is raised per call.
  if (refused != EncodePixels::Refusal::None) {
    throwFor(env, refused);
  } else if (!mismatch.empty()) {
    throwJava(env, "java/lang/IllegalArgumentException", mismatch.c_str());
  } else if (failure.happened()) {
    encodeFailed(env, failure);
  }
}

}  // namespace

extern "C" {

JNIEXPORT jlong JNICALL Java_com_brackwell_tessary_AnimationEncoder_nativeCreate(JNIEnv* env, jclass,
                                                                                 jint width, jint height,
                                                                                 jobject options) noexcept {
  return guarded(env, Road::Throwing, [&]() -> jlong {
    const std::optional<EncodeSettings> settings = settingsOf(env, options);
    // Zero stands for "no encoder" on each failing path here and is never a handle to pass back
    // in.
    if (!settings) return 0;
    const auto canvasWidth = static_cast<uint32_t>(width);
    const auto canvasHeight = static_cast<uint32_t>(height);
    // The starting cost is worked out from the size and settings alone, so room is made before the
    // encoder is allocated.
    if (!makeRoomFor(env, AnimationEncode::bytesHeldAtStart(canvasWidth, canvasHeight, *settings))) return 0;
    EncodeError why;
    std::unique_ptr<AnimationEncode> encoder =
        AnimationEncode::create(canvasWidth, canvasHeight, *settings, why);
    if (encoder == nullptr) {
      encodeFailed(env, why);
      return 0;
    }
    // Read before the braces below, whose initialisers run left to right: by the time HeldBytes is
    // built, the encoder has been moved from and is null.
    const size_t bytes = encoder->bytesHeld();
    // From here the Java object owns the encoder through the handle, until nativeDelete takes it
    // back.
    return toHandle(std::unique_ptr<CountedEncoder>(
        new CountedEncoder{std::move(encoder), HeldBytes(NativeMemory::Holder::Encoders, bytes)}));
  });
}

JNIEXPORT void JNICALL Java_com_brackwell_tessary_AnimationEncoder_nativeAddBitmap(JNIEnv* env, jclass,
                                                                                   jlong handle,
                                                                                   jobject bitmap,
                                                                                   jint durationMs) noexcept {
  guarded(env, Road::Throwing, [&] {
    addFrameFrom(env, handle, durationMs,
                 [&](std::optional<EncodePixels>& pixels) { pixels.emplace(env, bitmap); });
  });
}

JNIEXPORT void JNICALL Java_com_brackwell_tessary_AnimationEncoder_nativeAddBuffer(
    JNIEnv* env, jclass, jlong handle, jobject buffer, jint offset, jint durationMs) noexcept {
  guarded(env, Road::Throwing, [&] {
    // A plain buffer carries no dimensions, so it is read as one frame of the canvas size,
    // starting at offset.
    const AnimationEncode& encoder = *fromHandle<CountedEncoder>(handle).encoder;
    addFrameFrom(env, handle, durationMs, [&](std::optional<EncodePixels>& pixels) {
      pixels.emplace(env, buffer, offset, static_cast<jint>(encoder.width()),
                     static_cast<jint>(encoder.height()));
    });
  });
}

JNIEXPORT jbyteArray JNICALL Java_com_brackwell_tessary_AnimationEncoder_nativeFinish(
    JNIEnv* env, jclass, jlong handle, jstring path, jfloatArray quality) noexcept {
  return guarded(env, Road::Throwing, [&]() -> jbyteArray {
    // The destination is settled before finish(), so an unusable path or quality array returns
    // with the encoder not yet finished.
    const std::optional<EncodeOutput> output = EncodeOutput::of(env, path, quality);
    if (!output) return nullptr;
    AnimationEncode& encoder = *fromHandle<CountedEncoder>(handle).encoder;
    const EncodeResult encoded = encoder.finish();
    jbyteArray array = nullptr;
    if (!output->deliver(env, encoded, array)) return nullptr;
    if (output->path) {
      // These pieces carry no line feed; the shared ending below closes the message, as in "encode
      // animation 12 frames 100x80".
      Logger::debug(TAG) << "write animation " << output->path->c_str() << " ";
    } else {
      Logger::debug(TAG) << "encode animation ";
    }
    Logger::debug(TAG) << static_cast<int>(encoder.frameCount()) << " frames " << encoder.width() << 'x'
                       << encoder.height() << '\n';
    return array;
  });
}

JNIEXPORT void JNICALL Java_com_brackwell_tessary_AnimationEncoder_nativeSetMetadata(
    JNIEnv* env, jclass, jlong handle, jbyteArray icc, jbyteArray exif, jbyteArray xmp) noexcept {
  guarded(env, Road::Throwing, [&] {
    MetadataChunks chunks;
    // Stops at the first array that fails to copy. The encoder's metadata is set only once all
    // three are in hand, so a failure leaves it as it was.
    if (!bytesOf(env, icc, chunks.icc) || !bytesOf(env, exif, chunks.exif) || !bytesOf(env, xmp, chunks.xmp))
      return;
    fromHandle<CountedEncoder>(handle).encoder->setMetadata(std::move(chunks));
  });
}

JNIEXPORT jint JNICALL Java_com_brackwell_tessary_AnimationEncoder_liveEncoders(JNIEnv*, jclass) noexcept {
  return static_cast<jint>(AnimationEncode::liveCount());
}

JNIEXPORT jlong JNICALL Java_com_brackwell_tessary_AnimationEncoder_nativeBytesHeld(JNIEnv*,
                                                                                    jclass) noexcept {
  // A total over all encoders, which is why no handle is passed.
  return static_cast<jlong>(NativeMemory::held(NativeMemory::Holder::Encoders));
}

JNIEXPORT void JNICALL Java_com_brackwell_tessary_AnimationEncoder_nativeDelete(JNIEnv*, jclass,
                                                                                jlong handle) noexcept {
  // Counterpart of toHandle in nativeCreate; the handle is dead afterwards.
  takeHandle<CountedEncoder>(handle);
}

}  // extern "C"
