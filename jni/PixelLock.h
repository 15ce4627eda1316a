// The lock on a bitmap's pixels, given back on every path.
#pragma once

#include <android/bitmap.h>
#include <jni.h>

#include <cstdint>

// A lock on a bitmap's pixels; unlocks exactly when the lock was taken, even
// if it handed out no address.
class ScopedPixelLock {
 public:
  ScopedPixelLock(JNIEnv* env, jobject bitmap)
      : env_(env),
        bitmap_(bitmap),
        locked_(AndroidBitmap_lockPixels(env, bitmap, &address_) == ANDROID_BITMAP_RESULT_SUCCESS) {}
  ScopedPixelLock(const ScopedPixelLock&) = delete;
  ScopedPixelLock& operator=(const ScopedPixelLock&) = delete;
  ~ScopedPixelLock() {
    if (locked_) AndroidBitmap_unlockPixels(env_, bitmap_);
  }

  // The first pixel row, or null when there are no pixels to reach.
  uint8_t* pixels() const { return locked_ ? static_cast<uint8_t*>(address_) : nullptr; }

 private:
  JNIEnv* env_;
  jobject bitmap_;
  void* address_ = nullptr;
  bool locked_;
};
