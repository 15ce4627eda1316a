#include "NativeMemory.h"

#include <atomic>

#include "DecoderCalls.h"
#include "DecoderRegistry.h"
#include "JniGuards.h"

namespace {

std::atomic<size_t> memoryLimit{NativeMemory::kDefaultMemoryLimit};
std::atomic<uint64_t> pixelBudget{ImageLimits::kDefaultPixelBudget};
std::atomic<uint64_t> workPerByte{ImageLimits::kDefaultWorkPerByte};

std::atomic<size_t> encoderBytes{0};

// Held bytes over the memory limit up to which makeRoomFor does not look
// again: twice what the live natives held after the last look, so that an
// application holding more than the limit on purpose does not pay for a
// collection at every new decoder or encoder. 0 while they fit the limit.
std::atomic<size_t> reclaimThreshold{0};

size_t held() { return DecoderRegistry::bytesHeld() + encoderBytes.load(); }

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

size_t NativeMemory::memoryLimit() { return ::memoryLimit.load(std::memory_order_relaxed); }

void NativeMemory::setMemoryLimit(size_t bytes) { ::memoryLimit.store(bytes, std::memory_order_relaxed); }

ImageLimits NativeMemory::imageLimits() {
  ImageLimits limits;
  limits.pixelBudget = ::pixelBudget.load(std::memory_order_relaxed);
  limits.workPerByte = ::workPerByte.load(std::memory_order_relaxed);
  return limits;
}

void NativeMemory::setPixelBudget(uint64_t pixels) { ::pixelBudget.store(pixels, std::memory_order_relaxed); }

void NativeMemory::setWorkPerByte(uint64_t pixels) { ::workPerByte.store(pixels, std::memory_order_relaxed); }

size_t NativeMemory::heldByEncoders() { return encoderBytes.load(); }

void NativeMemory::countEncoderBytes(size_t bytes) { encoderBytes += bytes; }

void NativeMemory::uncountEncoderBytes(size_t bytes) { encoderBytes -= bytes; }

bool NativeMemory::makeRoomFor(JNIEnv* env, size_t bytes) {
  const size_t limit = memoryLimit();
  const size_t needed = held() + bytes;
  if (needed <= limit) {
    reclaimThreshold.store(0);
    return true;
  }
  if (needed <= reclaimThreshold.load()) return true;
  releaseUnreachable(env);
  if (held() + bytes > limit) {
    if (!collectGarbage(env) || !reapDropped(env)) return false;
  }
  reclaimThreshold.store(2 * held());
  return true;
}
