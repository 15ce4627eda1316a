// Guards for resources borrowed from the Java VM, so that every path out of
// an entry point gives them back.
#pragma once

#include <android/bitmap.h>
#include <jni.h>

// A local reference, deleted when the guard goes out of scope.
template <typename T>
class ScopedLocalRef {
 public:
  ScopedLocalRef(JNIEnv* env, T ref) : env_(env), ref_(ref) {}
  ScopedLocalRef(const ScopedLocalRef&) = delete;
  ScopedLocalRef& operator=(const ScopedLocalRef&) = delete;
  ~ScopedLocalRef() {
    if (ref_ != nullptr) env_->DeleteLocalRef(ref_);
  }

  T get() const { return ref_; }

 private:
  JNIEnv* env_;
  T ref_;
};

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

  // The first pixel row, or null when there are no pixels to read.
  const uint8_t* pixels() const { return locked_ ? static_cast<const uint8_t*>(address_) : nullptr; }

 private:
  JNIEnv* env_;
  jobject bitmap_;
  void* address_ = nullptr;
  bool locked_;
};
