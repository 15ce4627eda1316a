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

// The modified UTF-8 text of a Java string; get() is null when the VM could
// not provide it, and then an OutOfMemoryError is pending.
class ScopedUtfChars {
 public:
  ScopedUtfChars(JNIEnv* env, jstring string)
      : env_(env), string_(string), chars_(string ? env->GetStringUTFChars(string, nullptr) : nullptr) {}
  ScopedUtfChars(const ScopedUtfChars&) = delete;
  ScopedUtfChars& operator=(const ScopedUtfChars&) = delete;
  ~ScopedUtfChars() {
    if (chars_ != nullptr) env_->ReleaseStringUTFChars(string_, chars_);
  }

  const char* get() const { return chars_; }

 private:
  JNIEnv* env_;
  jstring string_;
  const char* chars_;
};
