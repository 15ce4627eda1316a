// JNI entry points of the encoders with options: Tessary.encode for stills,
// com.brackwell.tessary.AnimationEncoder for animations and GifConverter for
// GIFs. Unlike
// encodeRGBA they raise exceptions: IllegalArgumentException and
// IllegalStateException for what the caller handed over, IOException when
// encoding or writing fails, OutOfMemoryError; and log like it.
//
// Threads: the stills road keeps nothing between calls. An
// AnimationEncoder's calls are serialised by its Java object, which also
// never hands over a handle that was deleted.
#include <jni.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AnimationEncode.h"
#include "EncodePixels.h"
#include "EncodeSettings.h"
#include "FilePath.h"
#include "GifConversion.h"
#include "JavaCalls.h"
#include "JniGuards.h"
#include "Logger.h"
#include "NativeMemory.h"
#include "ReplaceFile.h"
#include "StillEncode.h"
#include "Tessary.h"

namespace {

// The settings an EncodeOptions object holds, read from its fields (which
// the Java side has checked). Empty, with the VM's exception pending, when
// one cannot be read.
std::optional<EncodeSettings> settingsOf(JNIEnv* env, jobject options) {
  ScopedLocalRef<jclass> optionsClass(env, env->GetObjectClass(options));
  if (optionsClass.get() == nullptr) return std::nullopt;
  bool found = true;
  auto field = [&](const char* name, const char* signature) {
    const jfieldID id = found ? env->GetFieldID(optionsClass.get(), name, signature) : nullptr;
    found = id != nullptr;
    return id;
  };
  EncodeSettings settings;
  auto readBoolean = [&](const char* name) {
    const jfieldID id = field(name, "Z");
    return id != nullptr && env->GetBooleanField(options, id) == JNI_TRUE;
  };
  auto readInt = [&](const char* name) {
    const jfieldID id = field(name, "I");
    return id != nullptr ? env->GetIntField(options, id) : 0;
  };
  settings.lossless = readBoolean("lossless");
  const jfieldID quality = field("quality", "F");
  if (quality != nullptr) settings.quality = env->GetFloatField(options, quality);
  settings.method = readInt("method");
  settings.exact = readBoolean("exact");
  settings.loopCount = readInt("loopCount");
  settings.minKeyFrameDistance = readInt("minKeyFrameDistance");
  settings.maxKeyFrameDistance = readInt("maxKeyFrameDistance");
  settings.minimizeSize = readBoolean("minimizeSize");
  settings.allowMixed = readBoolean("allowMixed");
  const jfieldID maxBytes = field("maxBytes", "J");
  if (maxBytes != nullptr) settings.maxBytes = static_cast<uint64_t>(env->GetLongField(options, maxBytes));
  if (!found) return std::nullopt;
  return settings;
}

void throwIOException(JNIEnv* env, const std::string& message) {
  throwJava(env, "java/io/IOException", message.c_str());
}

// A failed encode by its kind: settings that libwebp refuses as a bad
// argument, out of memory as the VM says it, the rest as I/O failures.
void encodeFailed(JNIEnv* env, const EncodeError& why) {
  Logger::error(TAG) << "encode error\n";
  switch (why.kind) {
    case EncodeError::Kind::SettingsRefused:
      throwJava(env, "java/lang/IllegalArgumentException", ("libwebp refuses to encode: " + why.detail).c_str());
      break;
    case EncodeError::Kind::OutOfMemory:
      throwJava(env, "java/lang/OutOfMemoryError", "libwebp ran out of memory while encoding");
      break;
    default:
      throwIOException(env, "cannot encode: " + why.detail);
  }
}

// Where the encoded bytes go: a file, or, for a null path, a byte[] that the
// call returns. Empty, with an exception pending, when the path cannot be
// read or names no file (a NUL in it).
struct Output {
  std::optional<std::string> path;
};

std::optional<Output> outputOf(JNIEnv* env, jstring path) {
  if (path == nullptr) return Output{};
  std::optional<std::string> text = utf8PathOf(env, path);
  if (text && text->find('\0') != std::string::npos) {
    throwJava(env, "java/lang/IllegalArgumentException", "a file name cannot hold a NUL character");
    return std::nullopt;
  }
  if (!text) return std::nullopt;
  return Output{std::move(text)};
}

// Writes the encoded file whole, or copies the bytes into a new byte[]; a
// failed encode raises its exception instead. A failure raises IOException
// (OutOfMemoryError for an array the VM cannot make, or as the encode's kind
// says) and answers false; `array` is null for a file.
bool deliver(JNIEnv* env, const Output& output, const EncodeResult& encoded, jbyteArray& array) {
  array = nullptr;
  if (!encoded.ok()) {
    encodeFailed(env, encoded.error);
    return false;
  }
  const std::vector<uint8_t>& bytes = encoded.bytes;
  if (!output.path) {
    // A Java array holds at most Integer.MAX_VALUE bytes, a WebP file up to 4 GiB.
    if (bytes.size() > static_cast<size_t>(INT32_MAX)) {
      throwIOException(env, "the encoded image takes " + std::to_string(bytes.size()) +
                                " bytes, more than a Java array holds");
      return false;
    }
    const auto length = static_cast<jsize>(bytes.size());
    array = env->NewByteArray(length);
    if (array == nullptr) return false;
    env->SetByteArrayRegion(array, 0, length, reinterpret_cast<const jbyte*>(bytes.data()));
    return true;
  }
  const std::string& path = *output.path;
  const std::string failure = replaceFile(path.c_str(), bytes.data(), bytes.size());
  if (failure.empty()) return true;
  Logger::error(TAG) << "write file error " << path.c_str() << '\n';
  throwIOException(env, "cannot write " + path + ": " + failure);
  return false;
}

// Fills its argument with the pixels of one frame.
using PixelSource = std::function<void(std::optional<EncodePixels>& pixels)>;

jbyteArray encodeStillTo(JNIEnv* env, jstring path, jobject options, const PixelSource& source) {
  const std::optional<Output> output = outputOf(env, path);
  if (!output) return nullptr;
  const std::optional<EncodeSettings> settings = settingsOf(env, options);
  if (!settings) return nullptr;
  EncodeResult encoded;
  uint32_t width = 0;
  uint32_t height = 0;
  {
    // The pixels are given back before any exception is raised.
    std::optional<EncodePixels> pixels;
    source(pixels);
    if (!pixels->ok()) return nullptr;
    width = pixels->width();
    height = pixels->height();
    encoded = encodeStill(pixels->rows(), width, height, pixels->stride(), *settings);
  }
  jbyteArray array = nullptr;
  if (!deliver(env, *output, encoded, array)) return nullptr;
  if (output->path) {
    Logger::debug(TAG) << "write file " << output->path->c_str() << width << 'x' << height << '\n';
  } else {
    Logger::debug(TAG) << "encode " << width << 'x' << height << '\n';
  }
  return array;
}

AnimationEncode* encoderOf(jlong handle) { return reinterpret_cast<AnimationEncode*>(handle); }

void addFrameFrom(JNIEnv* env, jlong handle, jint durationMs, const PixelSource& source) {
  AnimationEncode& encoder = *encoderOf(handle);
  if (!NativeMemory::makeRoomFor(env, encoder.bytesPerFrame())) return;
  std::string mismatch;
  EncodeError failure;
  {
    // The pixels are given back before any exception is raised.
    std::optional<EncodePixels> pixels;
    source(pixels);
    if (!pixels->ok()) return;
    if (pixels->width() != encoder.width() || pixels->height() != encoder.height()) {
      mismatch = "a frame of " + std::to_string(pixels->width()) + " x " + std::to_string(pixels->height()) +
                 " does not fit the " + std::to_string(encoder.width()) + " x " +
                 std::to_string(encoder.height()) + " canvas";
    } else {
      const size_t heldBefore = encoder.bytesHeld();
      failure = encoder.add(pixels->rows(), pixels->stride(), static_cast<uint32_t>(durationMs));
      NativeMemory::countEncoderBytes(encoder.bytesHeld() - heldBefore);
    }
  }
  if (!mismatch.empty()) {
    throwJava(env, "java/lang/IllegalArgumentException", mismatch.c_str());
  } else if (failure.happened()) {
    encodeFailed(env, failure);
  }
}

// Copies a byte[] (null for none) into a vector; false with an exception
// pending when the VM has no memory for it.
bool bytesOf(JNIEnv* env, jbyteArray array, std::vector<uint8_t>& bytes) {
  bytes.clear();
  if (array == nullptr) return true;
  const jsize length = env->GetArrayLength(array);
  bytes.resize(static_cast<size_t>(length));
  env->GetByteArrayRegion(array, 0, length, reinterpret_cast<jbyte*>(bytes.data()));
  return !env->ExceptionCheck();
}

}  // namespace

extern "C" {

JNIEXPORT jboolean JNICALL Java_com_brackwell_tessary_GifConverter_nativeBuilt(JNIEnv*, jclass) noexcept {
  return gifConversionBuilt() ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jbyteArray JNICALL Java_com_brackwell_tessary_GifConverter_nativeConvert(JNIEnv* env, jclass,
                                                                                  jbyteArray gif, jobject options,
                                                                                  jboolean keepMetadata,
                                                                                  jstring path) noexcept {
  const Logger::RecordsAtReturn records;
  const std::optional<Output> output = outputOf(env, path);
  if (!output) return nullptr;
  const std::optional<EncodeSettings> settings = settingsOf(env, options);
  if (!settings) return nullptr;
  std::vector<uint8_t> bytes;
  if (!bytesOf(env, gif, bytes)) return nullptr;
  const bool keep = keepMetadata == JNI_TRUE;
  const EncodeResult encoded =
      convertGif(bytes.data(), bytes.size(), *settings, GifMetadata{keep, keep}, NativeMemory::imageLimits());
  jbyteArray array = nullptr;
  if (!deliver(env, *output, encoded, array)) return nullptr;
  if (output->path) {
    Logger::debug(TAG) << "write file " << output->path->c_str() << " from GIF\n";
  } else {
    Logger::debug(TAG) << "encode from GIF\n";
  }
  return array;
}

JNIEXPORT jbyteArray JNICALL Java_com_brackwell_tessary_Tessary_nativeEncodeBitmap(JNIEnv* env, jclass,
                                                                                   jobject bitmap, jstring path,
                                                                                   jobject options) noexcept {
  const Logger::RecordsAtReturn records;
  return encodeStillTo(env, path, options,
                [&](std::optional<EncodePixels>& pixels) { pixels.emplace(env, bitmap); });
}

JNIEXPORT jbyteArray JNICALL Java_com_brackwell_tessary_Tessary_nativeEncodeBuffer(
    JNIEnv* env, jclass, jobject buffer, jint offset, jint width, jint height, jstring path,
    jobject options) noexcept {
  const Logger::RecordsAtReturn records;
  return encodeStillTo(env, path, options, [&](std::optional<EncodePixels>& pixels) {
    pixels.emplace(env, buffer, offset, width, height);
  });
}

JNIEXPORT jlong JNICALL Java_com_brackwell_tessary_AnimationEncoder_nativeCreate(JNIEnv* env, jclass,
                                                                                 jint width, jint height,
                                                                                 jobject options) noexcept {
  const std::optional<EncodeSettings> settings = settingsOf(env, options);
  if (!settings) return 0;
  const auto canvasWidth = static_cast<uint32_t>(width);
  const auto canvasHeight = static_cast<uint32_t>(height);
  if (!NativeMemory::makeRoomFor(env, AnimationEncode::bytesHeldAtStart(canvasWidth, canvasHeight, *settings))) {
    return 0;
  }
  EncodeError why;
  std::unique_ptr<AnimationEncode> encoder = AnimationEncode::create(canvasWidth, canvasHeight, *settings, why);
  if (encoder == nullptr) {
    encodeFailed(env, why);
    return 0;
  }
  NativeMemory::countEncoderBytes(encoder->bytesHeld());
  return reinterpret_cast<jlong>(encoder.release());
}

JNIEXPORT void JNICALL Java_com_brackwell_tessary_AnimationEncoder_nativeAddBitmap(JNIEnv* env, jclass,
                                                                                   jlong handle,
                                                                                   jobject bitmap,
                                                                                   jint durationMs) noexcept {
  const Logger::RecordsAtReturn records;
  addFrameFrom(env, handle, durationMs,
               [&](std::optional<EncodePixels>& pixels) { pixels.emplace(env, bitmap); });
}

JNIEXPORT void JNICALL Java_com_brackwell_tessary_AnimationEncoder_nativeAddBuffer(
    JNIEnv* env, jclass, jlong handle, jobject buffer, jint offset, jint durationMs) noexcept {
  const Logger::RecordsAtReturn records;
  const AnimationEncode& encoder = *encoderOf(handle);
  addFrameFrom(env, handle, durationMs, [&](std::optional<EncodePixels>& pixels) {
    pixels.emplace(env, buffer, offset, static_cast<jint>(encoder.width()),
                   static_cast<jint>(encoder.height()));
  });
}

JNIEXPORT jbyteArray JNICALL Java_com_brackwell_tessary_AnimationEncoder_nativeFinish(JNIEnv* env, jclass,
                                                                                      jlong handle,
                                                                                      jstring path) noexcept {
  const Logger::RecordsAtReturn records;
  const std::optional<Output> output = outputOf(env, path);
  if (!output) return nullptr;
  AnimationEncode& encoder = *encoderOf(handle);
  const EncodeResult encoded = encoder.finish();
  jbyteArray array = nullptr;
  if (!deliver(env, *output, encoded, array)) return nullptr;
  if (output->path) {
    Logger::debug(TAG) << "write animation " << output->path->c_str() << " ";
  } else {
    Logger::debug(TAG) << "encode animation ";
  }
  Logger::debug(TAG) << static_cast<int>(encoder.frameCount()) << " frames " << encoder.width() << 'x'
                     << encoder.height() << '\n';
  return array;
}

JNIEXPORT void JNICALL Java_com_brackwell_tessary_AnimationEncoder_nativeSetMetadata(JNIEnv* env, jclass,
                                                                                     jlong handle, jbyteArray icc,
                                                                                     jbyteArray exif,
                                                                                     jbyteArray xmp) noexcept {
  MetadataChunks chunks;
  if (!bytesOf(env, icc, chunks.icc) || !bytesOf(env, exif, chunks.exif) || !bytesOf(env, xmp, chunks.xmp)) return;
  encoderOf(handle)->setMetadata(std::move(chunks));
}

JNIEXPORT jint JNICALL Java_com_brackwell_tessary_AnimationEncoder_liveEncoders(JNIEnv*, jclass) noexcept {
  return static_cast<jint>(AnimationEncode::liveCount());
}

JNIEXPORT jlong JNICALL Java_com_brackwell_tessary_AnimationEncoder_nativeBytesHeld(JNIEnv*, jclass) noexcept {
  return static_cast<jlong>(NativeMemory::heldByEncoders());
}

JNIEXPORT void JNICALL Java_com_brackwell_tessary_AnimationEncoder_nativeDelete(JNIEnv*, jclass,
                                                                                jlong handle) noexcept {
  const std::unique_ptr<AnimationEncode> encoder(encoderOf(handle));
  NativeMemory::uncountEncoderBytes(encoder->bytesHeld());
}

}  // extern "C"
