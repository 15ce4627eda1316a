// JNI side of the host log stand-in, for com.brackwell.tessary.host.HostLog.
#include <jni.h>

#include <string>

#include "HostLog.h"

extern "C" {

JNIEXPORT void JNICALL Java_com_brackwell_tessary_host_HostLog_nativeSetSink(JNIEnv*, jclass,
                                                                             jint sink) noexcept {
  if (sink < 0 || sink > static_cast<jint>(hostlog::Sink::Discard)) return;
  hostlog::setSink(static_cast<hostlog::Sink>(sink));
}

// Records as "priority NUL tag NUL text NUL", one after another: none of the
// three can hold a NUL of its own.
JNIEXPORT jbyteArray JNICALL Java_com_brackwell_tessary_host_HostLog_nativeDrain(JNIEnv* env,
                                                                                 jclass) noexcept {
  std::string packed;
  for (const hostlog::Record& record : hostlog::drain()) {
    packed += std::to_string(record.priority);
    packed += '\0';
    packed += record.tag;
    packed += '\0';
    packed += record.text;
    packed += '\0';
  }
  const jsize length = static_cast<jsize>(packed.size());
  jbyteArray bytes = env->NewByteArray(length);
  if (bytes == nullptr) return nullptr;
  env->SetByteArrayRegion(bytes, 0, length, reinterpret_cast<const jbyte*>(packed.data()));
  return bytes;
}

}  // extern "C"
