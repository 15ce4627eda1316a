// JNI side of the host stand-in of the Android log, for
// com.brackwell.tessary.host.HostLog.
#include <jni.h>

#include <algorithm>
#include <atomic>
#include <cctype>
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

// The stderr threshold named by the system property
// com.brackwell.tessary.log ("debug", "off", ...); 0 when it names none.
int thresholdNamed(std::string name) {
  name.erase(0, name.find_first_not_of(" \t"));
  name.erase(name.find_last_not_of(" \t") + 1);
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  const struct {
    const char* name;
    int priority;
  } levels[] = {{"verbose", 2}, {"debug", 3}, {"info", 4}, {"warn", 5},
                {"warning", 5}, {"error", 6}, {"off", 7}};
  for (const auto& level : levels) {
    if (name == level.name) return level.priority;
  }
  return 0;
}

// System.getProperty(name), or empty when it is unset or cannot be read.
std::string systemProperty(JNIEnv* env, const char* name) {
  std::string value;
  jclass system = env->FindClass("java/lang/System");
  const jmethodID getProperty =
      system != nullptr
          ? env->GetStaticMethodID(system, "getProperty", "(Ljava/lang/String;)Ljava/lang/String;")
          : nullptr;
  jstring key = getProperty != nullptr ? env->NewStringUTF(name) : nullptr;
  auto found =
      key != nullptr ? static_cast<jstring>(env->CallStaticObjectMethod(system, getProperty, key)) : nullptr;
  if (found != nullptr && !env->ExceptionCheck()) {
    const char* chars = env->GetStringUTFChars(found, nullptr);
    if (chars != nullptr) {
      value = chars;
      env->ReleaseStringUTFChars(found, chars);
    }
  }
  // A property that cannot be read leaves the default, and no exception.
  env->ExceptionClear();
  for (jobject local :
       {static_cast<jobject>(found), static_cast<jobject>(key), static_cast<jobject>(system)}) {
    if (local != nullptr) env->DeleteLocalRef(local);
  }
  return value;
}

}  // namespace

extern "C" {

// Off Android only: when the VM loads the library, stderr's threshold is
// taken from the system property, so that it holds whether or not the
// application ever names HostLog.
JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void*) {
  JNIEnv* env = nullptr;
  if (vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) == JNI_OK) {
    const int threshold = thresholdNamed(systemProperty(env, "com.brackwell.tessary.log"));
    if (threshold > 0) hostlog::setStderrThreshold(threshold);
  }
  return JNI_VERSION_1_6;
}

JNIEXPORT void JNICALL
Java_com_brackwell_tessary_host_HostLog_nativeSetStderrThreshold(JNIEnv*, jclass, jint priority) noexcept {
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
