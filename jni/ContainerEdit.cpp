// JNI entry point of com.brackwell.tessary.ContainerEdit: a WebP file's
// metadata chunks and loop count changed without touching its pictures.
// Failures are exceptions (see EncodeBridge).
//
// Threads: keeps nothing between calls; any number at once.
#include <jni.h>

#include <optional>
#include <vector>

#include "encode/MetadataChunks.h"
#include "jni/EncodeBridge.h"
#include "jni/EntryGuard.h"
#include "jni/JavaCalls.h"

namespace {

// Which parts a call changes, as ContainerEdit sends them.
constexpr jint kIcc = 1;
constexpr jint kExif = 2;
constexpr jint kXmp = 4;
constexpr jint kLoopCount = 8;

// The chunk's new bytes for a changed part (none removes it); empty when
// the part is kept. False with an exception pending when they cannot be copied.
bool partOf(JNIEnv* env, jint changes, jint part, jbyteArray bytes,
            std::optional<std::vector<uint8_t>>& into) {
  if ((changes & part) == 0) return true;
  into.emplace();
  return bytesOf(env, bytes, *into);
}

}  // namespace

extern "C" {

JNIEXPORT jbyteArray JNICALL Java_com_brackwell_tessary_ContainerEdit_nativeApply(
    JNIEnv* env, jclass, jbyteArray file, jbyteArray icc, jbyteArray exif, jbyteArray xmp, jint changes,
    jint loopCount) noexcept {
  return guarded(env, Road::Throwing, [&]() -> jbyteArray {
    std::vector<uint8_t> bytes;
    ContainerEdit edit;
    if (!bytesOf(env, file, bytes) || !partOf(env, changes, kIcc, icc, edit.icc) ||
        !partOf(env, changes, kExif, exif, edit.exif) || !partOf(env, changes, kXmp, xmp, edit.xmp)) {
      return nullptr;
    }
    if ((changes & kLoopCount) != 0) edit.loopCount = loopCount;
    const EncodeResult edited = editContainer(bytes.data(), bytes.size(), edit);
    if (edited.error.kind == EncodeError::Kind::SettingsRefused) {
      // A change the file cannot take, in the muxer's words rather than an encoder's.
      throwJava(env, "java/lang/IllegalArgumentException", edited.error.detail.c_str());
      return nullptr;
    }
    jbyteArray array = nullptr;
    EncodeOutput{}.deliver(env, edited, array);
    return array;
  });
}

}  // extern "C"
