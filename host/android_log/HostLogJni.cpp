// JNI side of the host stand-in of the Android log, for
// com.brackwell.tessary.host.HostLog.
#include <jni.h>

#include <atomic>
#include <string>

#include "HostLog.h"

namespace {

// Where forwarded records go: HostLog.publish(int, byte[], byte[]) on the VM
// that chose the sink. Kept from the choice on, since records are written
// deep inside other entry points.
std::atomic<JavaVM*> forwardVm{nullptr};
std::atomic<jclass> forwardClass{nullptr};

jbyteArray bytesOf(JNIEnv* env, const std::string& text) {
  const auto length = static_cast<jsize>(text.size());
  jbyteArray bytes = env->NewByteArray(length);
  if (bytes != nullptr)
    env->SetByteArrayRegion(bytes, 0, length, reinterpret_cast<const jbyte*>(text.data()));
  return bytes;
}

bool publishRecord(JNIEnv* env, jclass hostLog, const hostlog::Record& record) {
  const jmethodID publish = env->GetStaticMethodID(hostLog, "publish", "(I[B[B)V");
  if (publish == nullptr) {
    env->ExceptionClear();
    return false;
  }
  jbyteArray tag = bytesOf(env, record.tag);
  jbyteArray text = tag != nullptr ? bytesOf(env, record.text) : nullptr;
  if (text != nullptr)
    env->CallStaticVoidMethod(hostLog, publish, static_cast<jint>(record.priority), tag, text);
  const bool delivered = text != nullptr && !env->ExceptionCheck();
  // A logger's failure must not become the failure of the call that logged.
  env->ExceptionClear();
  if (tag != nullptr) env->DeleteLocalRef(tag);
  if (text != nullptr) env->DeleteLocalRef(text);
  return delivered;
}

// Texts travel as bytes: they are standard UTF-8, which the VM's modified
// UTF-8 strings would misread.
bool forwardToJava(const hostlog::Record& record) {
  JavaVM* vm = forwardVm.load();
  jclass hostLog = forwardClass.load();
  JNIEnv* env = nullptr;
  if (vm == nullptr || hostLog == nullptr ||
      vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) != JNI_OK) {
    return false;
  }
  // Records are written when the call that made them is done, which may be
  // leaving with an exception: it is set aside while the logger runs, and
  // raised again after.
  const jthrowable pending = env->ExceptionOccurred();
  env->ExceptionClear();
  const bool delivered = publishRecord(env, hostLog, record);
  if (pending != nullptr) {
    env->Throw(pending);
    env->DeleteLocalRef(pending);
  }
  return delivered;
}

}  // namespace

extern "C" {

JNIEXPORT void JNICALL Java_com_brackwell_tessary_host_HostLog_nativeSetStderrThreshold(JNIEnv*, jclass,
                                                                                        jint priority) noexcept {
  hostlog::setStderrThreshold(priority);
}

JNIEXPORT void JNICALL Java_com_brackwell_tessary_host_HostLog_nativeSetSink(JNIEnv* env, jclass hostLog,
                                                                             jint sink) noexcept {
  if (sink < 0 || sink > static_cast<jint>(hostlog::Sink::Forward)) return;
  const auto chosen = static_cast<hostlog::Sink>(sink);
  if (chosen == hostlog::Sink::Forward && forwardClass.load() == nullptr) {
    JavaVM* vm = nullptr;
    const auto global = static_cast<jclass>(env->NewGlobalRef(hostLog));
    if (global == nullptr || env->GetJavaVM(&vm) != JNI_OK) return;
    forwardVm.store(vm);
    jclass expected = nullptr;
    // Kept for the life of the process; a second chooser keeps the first.
    if (!forwardClass.compare_exchange_strong(expected, global)) env->DeleteGlobalRef(global);
  }
  hostlog::setSink(chosen, chosen == hostlog::Sink::Forward ? forwardToJava : nullptr);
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
  return bytesOf(env, packed);
}

}  // extern "C"
