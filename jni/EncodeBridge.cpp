/*
 * Carries encode options from Java into native settings, and an encode's outcome back to Java as a
 * file, a byte[] or an exception. Settings are read field by field through JNI, and an output is
 * made from the path before deliver() hands it an encode's result. Failures travel as a pending
 * Java exception beside an empty or false answer, so a caller that gets one has to return to Java
 * without further JNI work.
 */
#include "jni/EncodeBridge.h"

#include "files/ReplaceFile.h"
#include "jni/FilePath.h"
#include "jni/JavaCalls.h"
#include "jni/JniGuards.h"

std::optional<EncodeSettings> settingsOf(JNIEnv* env, jobject options) {
  ScopedLocalRef<jclass> optionsClass(env, env->GetObjectClass(options));
  if (optionsClass.get() == nullptr) return std::nullopt;
  // Shared by the lambdas below. A failed GetFieldID leaves NoSuchFieldError pending, and JNI
  // forbids another lookup in that state, so the first miss turns the later ones into null ids. If
  // "method" is missing, for example, each field after it reads as false or 0.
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
  // The Java side has checked the ranges; the preset is libwebp's number.
  settings.preset = static_cast<WebPPreset>(readInt("presetCode"));
  settings.alphaQuality = readInt("alphaQuality");
  settings.nearLossless = readInt("nearLossless");
  settings.sharpYuv = readBoolean("sharpYuv");
  settings.autofilter = readBoolean("autofilter");
  settings.multithreaded = readBoolean("multithreaded");
  // The casts keep the bits, so these fields must not be negative: -1 would arrive as 4294967295.
  settings.cropX = static_cast<uint32_t>(readInt("cropX"));
  settings.cropY = static_cast<uint32_t>(readInt("cropY"));
  settings.cropWidth = static_cast<uint32_t>(readInt("cropWidth"));
  settings.cropHeight = static_cast<uint32_t>(readInt("cropHeight"));
  settings.resizeWidth = static_cast<uint32_t>(readInt("resizeWidth"));
  settings.resizeHeight = static_cast<uint32_t>(readInt("resizeHeight"));
  if (!found) return std::nullopt;
  // The entries refer to the vectors inside `settings`, so the loop fills the metadata in place.
  const struct {
    const char* name;
    std::vector<uint8_t>& bytes;
  } chunks[] = {
      {"icc", settings.metadata.icc}, {"exif", settings.metadata.exif}, {"xmp", settings.metadata.xmp}};
  for (const auto& chunk : chunks) {
    const jfieldID id = field(chunk.name, "[B");
    if (id == nullptr) return std::nullopt;
    ScopedLocalRef<jbyteArray> array(env, static_cast<jbyteArray>(env->GetObjectField(options, id)));
    if (!bytesOf(env, array.get(), chunk.bytes)) return std::nullopt;
  }
  return settings;
}

void throwIOException(JNIEnv* env, const std::string& message) {
  throwJava(env, "java/io/IOException", message.c_str());
}

void encodeFailed(JNIEnv* env, const EncodeError& why) {
  switch (why.kind) {
    case EncodeError::Kind::SettingsRefused:
      throwJava(env, "java/lang/IllegalArgumentException", ("cannot encode: " + why.detail).c_str());
      break;
    case EncodeError::Kind::OutOfMemory:
      throwJava(env, "java/lang/OutOfMemoryError", "libwebp ran out of memory while encoding");
      break;
    // Any other kind ends here, including one added to the enum later.
    default:
      throwIOException(env, "cannot encode: " + why.detail);
  }
}

std::optional<EncodeOutput> EncodeOutput::of(JNIEnv* env, jstring path, jfloatArray quality) {
  // A null path is a choice, not an error: the empty `path` sends deliver() down its byte[]
  // branch.
  if (path == nullptr) return EncodeOutput{std::nullopt, quality};
  std::optional<std::string> text = utf8PathOf(env, path);
  if (!text) return std::nullopt;
  // deliver() passes the path on as a C string, which ends at the first NUL: "a", NUL, "b" would
  // write to "a".
  if (!namesAFile(*text)) {
    throwJava(env, "java/lang/IllegalArgumentException", "a file name cannot hold a NUL character");
    return std::nullopt;
  }
  return EncodeOutput{std::move(text), quality};
}

// For a file, success is true with a null `array`, so callers must judge by the answer and not by
// the array.
bool EncodeOutput::deliver(JNIEnv* env, const EncodeResult& encoded, jbyteArray& array) const {
  array = nullptr;
  if (!encoded.ok()) {
    encodeFailed(env, encoded.error);
    return false;
  }
  // An empty array is skipped, since storing element 0 would raise ArrayIndexOutOfBoundsException.
  // The quality is stored before the bytes are delivered, so it is set even when the delivery then
  // fails.
  if (quality != nullptr && env->GetArrayLength(quality) > 0) {
    const jfloat chosen = encoded.quality;
    env->SetFloatArrayRegion(quality, 0, 1, &chosen);
  }
  const std::vector<uint8_t>& bytes = encoded.bytes;
  if (!path) {
    // A Java array holds at most Integer.MAX_VALUE bytes, a WebP file up to 4 GiB.
    if (bytes.size() > static_cast<size_t>(INT32_MAX)) {
      throwIOException(env, "the encoded image takes " + std::to_string(bytes.size()) +
                                " bytes, more than a Java array holds");
      return false;
    }
    const auto length = static_cast<jsize>(bytes.size());
    array = env->NewByteArray(length);
    // NewByteArray has already left OutOfMemoryError pending.
    if (array == nullptr) return false;
    env->SetByteArrayRegion(array, 0, length, reinterpret_cast<const jbyte*>(bytes.data()));
    return true;
  }
  const FileWriteFailure failure = replaceFile(path->c_str(), bytes.data(), bytes.size());
  if (!failure.happened()) return true;
  throwIOException(env, "cannot write " + *path + ": " + failure.describe());
  return false;
}

bool bytesOf(JNIEnv* env, jbyteArray array, std::vector<uint8_t>& bytes) {
  // Cleared first, so a reused vector keeps no old bytes; null and a zero-length array both end as
  // an empty vector.
  bytes.clear();
  if (array == nullptr) return true;
  const jsize length = env->GetArrayLength(array);
  bytes.resize(static_cast<size_t>(length));
  env->GetByteArrayRegion(array, 0, length, reinterpret_cast<jbyte*>(bytes.data()));
  // GetByteArrayRegion returns nothing, so a pending exception is the only sign that the copy
  // failed.
  return !env->ExceptionCheck();
}
