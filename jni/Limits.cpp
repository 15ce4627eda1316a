// JNI entry points of com.brackwell.tessary.Limits: the process-wide limits,
// which NativeMemory keeps. The Java side has checked that no value is
// negative.
#include <jni.h>

#include <algorithm>
#include <cstdint>
#include <limits>

#include "jni/NativeMemory.h"

namespace {

// Clamps to the largest jlong. Without this, a limit of 2^64 - 1 would reach Java as -1.
jlong asJlong(uint64_t value) {
  return static_cast<jlong>(std::min<uint64_t>(value, std::numeric_limits<jlong>::max()));
}

}  // namespace

extern "C" {

JNIEXPORT jlong JNICALL Java_com_brackwell_tessary_Limits_nativeMemoryLimit(JNIEnv*, jclass) noexcept {
  return asJlong(NativeMemory::memoryLimit());
}

JNIEXPORT void JNICALL Java_com_brackwell_tessary_Limits_storeNativeMemoryLimit(JNIEnv*, jclass,
                                                                                jlong bytes) noexcept {
  // A negative value is stored as 0; cast directly, -1 would become the largest size_t and lift
  // the limit.
  NativeMemory::setMemoryLimit(static_cast<size_t>(std::max<jlong>(bytes, 0)));
}

JNIEXPORT jlong JNICALL Java_com_brackwell_tessary_Limits_pixelBudget(JNIEnv*, jclass) noexcept {
  return asJlong(NativeMemory::imageLimits().pixelBudget);
}

JNIEXPORT void JNICALL Java_com_brackwell_tessary_Limits_storePixelBudget(JNIEnv*, jclass,
                                                                          jlong pixels) noexcept {
  // Applies to images that ask for their limits from now on. Zero is stored as it is, not replaced
  // by the default.
  NativeMemory::setPixelBudget(static_cast<uint64_t>(std::max<jlong>(pixels, 0)));
}

JNIEXPORT jlong JNICALL Java_com_brackwell_tessary_Limits_workBudget(JNIEnv*, jclass) noexcept {
  // What Java calls the work budget is workPerByte here, a rate for each byte rather than a total.
  return asJlong(NativeMemory::imageLimits().workPerByte);
}

JNIEXPORT void JNICALL Java_com_brackwell_tessary_Limits_storeWorkBudget(JNIEnv*, jclass,
                                                                         jlong pixels) noexcept {
  // Negative input becomes 0 here as well, before the cast to unsigned could turn it into a huge
  // rate.
  NativeMemory::setWorkPerByte(static_cast<uint64_t>(std::max<jlong>(pixels, 0)));
}

}  // extern "C"
