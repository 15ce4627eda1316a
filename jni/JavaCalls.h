// Calls into Java objects, with every lookup made anew and checked.
#pragma once

#include <jni.h>

#include <optional>

// The no-argument method `name` of the object's own class (an override where
// it has one), called. Empty, with the VM's exception pending, when the
// method cannot be found or throws.
std::optional<jint> callIntMethod(JNIEnv* env, jobject object, const char* name);
std::optional<bool> callBooleanMethod(JNIEnv* env, jobject object, const char* name);

// Raises a new exception of the class named (as "java/lang/IllegalStateException")
// with `message`; when the class cannot be found, the VM's own error for that
// is pending instead.
void throwJava(JNIEnv* env, const char* className, const char* message);
