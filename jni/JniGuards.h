// Guards for resources borrowed from the Java VM, so that every path out of
// an entry point gives them back.
#pragma once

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

// The elements of a primitive array, reached in place while the guard lives.
// The VM may hold its collector off meanwhile: nothing in the guard's scope
// may call into Java or wait for long on another thread.
class ScopedCriticalArray {
 public:
  ScopedCriticalArray(JNIEnv* env, jarray array)
      : env_(env), array_(array), elements_(env->GetPrimitiveArrayCritical(array, nullptr)) {}
  ScopedCriticalArray(const ScopedCriticalArray&) = delete;
  ScopedCriticalArray& operator=(const ScopedCriticalArray&) = delete;
  ~ScopedCriticalArray() {
    if (elements_ != nullptr) env_->ReleasePrimitiveArrayCritical(array_, elements_, 0);
  }

  // Null when the VM could not give the elements (an exception is pending).
  void* get() const { return elements_; }

 private:
  JNIEnv* env_;
  jarray array_;
  void* elements_;
};
