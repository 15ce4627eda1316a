// JNI entry points of com.brackwell.tessary.GifConverter: a GIF into a WebP
// file or a byte[], as gif2webp converts it, under the process's image
// limits. Failures are exceptions (see EncodeBridge).
#include <jni.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "gif/GifConversion.h"
#include "jni/EncodeBridge.h"
#include "jni/EntryGuard.h"
#include "jni/NativeMemory.h"
#include "jni/Tessary.h"
#include "log/Logger.h"

extern "C" {

// Lets Java ask whether GIF conversion is part of this build; it needs no guard, as it only turns
// a bool into a jboolean.
JNIEXPORT jboolean JNICALL Java_com_brackwell_tessary_GifConverter_nativeBuilt(JNIEnv*, jclass) noexcept {
  return gifConversionBuilt() ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jbyteArray JNICALL Java_com_brackwell_tessary_GifConverter_nativeConvert(
    JNIEnv* env, jclass, jbyteArray gif, jobject options, jboolean keepMetadata, jstring path) noexcept {
  // The return type is spelled out because the lambda returns both nullptr and a jbyteArray, which
  // could not be deduced as one type.
  return guarded(env, Road::Throwing, [&]() -> jbyteArray {
    // Destination and options are settled before the GIF's bytes are fetched, so a refusal there
    // costs no conversion.
    const std::optional<EncodeOutput> output = EncodeOutput::of(env, path);
    if (!output) return nullptr;
    const std::optional<EncodeSettings> settings = settingsOf(env, options);
    if (!settings) return nullptr;
    std::vector<uint8_t> bytes;
    if (!bytesOf(env, gif, bytes)) return nullptr;
    const bool keep = keepMetadata == JNI_TRUE;
    // One Java flag sets both metadata switches. The limits are read once here, so a later change
    // does not reach this conversion.
    const EncodeResult encoded = convertGif(bytes.data(), bytes.size(), *settings, GifMetadata{keep, keep},
                                            NativeMemory::imageLimits());
    jbyteArray array = nullptr;
    // The debug records below are written only after delivery succeeded.
    if (!output->deliver(env, encoded, array)) return nullptr;
    if (output->path) {
      Logger::debug(TAG) << "write file " << output->path->c_str() << " from GIF\n";
    } else {
      Logger::debug(TAG) << "encode from GIF\n";
    }
    return array;
  });
}

}  // extern "C"
