#include "jni/Reclaim.h"

#include "jni/DecoderCalls.h"
#include "jni/JniGuards.h"
#include "jni/NativeMemory.h"

namespace {

// Runtime.getRuntime().gc(): a collection on every VM, where Android's
// System.gc() may do nothing.
bool collectGarbage(JNIEnv* env) {
  ScopedLocalRef<jclass> runtimeClass(env, env->FindClass("java/lang/Runtime"));
  if (runtimeClass.get() == nullptr) return false;
  const jmethodID getRuntime =
      env->GetStaticMethodID(runtimeClass.get(), "getRuntime", "()Ljava/lang/Runtime;");
  if (getRuntime == nullptr) return false;
  ScopedLocalRef<jobject> runtime(env, env->CallStaticObjectMethod(runtimeClass.get(), getRuntime));
  if (env->ExceptionCheck() || runtime.get() == nullptr) return false;
  const jmethodID gc = env->GetMethodID(runtimeClass.get(), "gc", "()V");
  if (gc == nullptr) return false;
  env->CallVoidMethod(runtime.get(), gc);
  return !env->ExceptionCheck();
}

// Frees, on this thread, the natives of the objects that the collection
// found dropped: encoders are known only to the Java side's reaper.
bool reapDropped(JNIEnv* env) {
  releaseUnreachable(env);
  ScopedLocalRef<jclass> dropped(env, env->FindClass("com/brackwell/tessary/DroppedObjects"));
  if (dropped.get() == nullptr) return false;
  const jmethodID reapPending = env->GetStaticMethodID(dropped.get(), "reapPending", "()V");
  if (reapPending == nullptr) return false;
  env->CallStaticVoidMethod(dropped.get(), reapPending);
  return !env->ExceptionCheck();
}

}  // namespace

bool makeRoomFor(JNIEnv* env, size_t bytes) {
  if (!NativeMemory::shouldReclaimFor(bytes)) return true;
  releaseUnreachable(env);
  if (NativeMemory::held() + bytes > NativeMemory::memoryLimit()) {
    if (!collectGarbage(env) || !reapDropped(env)) return false;
  }
  NativeMemory::reclaimed();
  return true;
}
