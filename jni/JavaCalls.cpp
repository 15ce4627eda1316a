/*
 * Looks methods up by name on an object's runtime class and turns Java failures into empty
 * optionals; throwJava goes the other way and raises an exception.
 */
#include "jni/JavaCalls.h"

#include "jni/JniGuards.h"

namespace {

// The signature has to match the Call that is passed, since JNI does not check that the two agree.
template <typename Result, typename Call>
std::optional<Result> callOwnMethod(JNIEnv* env, jobject object, const char* name, const char* signature,
                                    Call call) {
  ScopedLocalRef<jclass> objectClass(env, env->GetObjectClass(object));
  if (objectClass.get() == nullptr) return std::nullopt;
  const jmethodID method = env->GetMethodID(objectClass.get(), name, signature);
  if (method == nullptr) return std::nullopt;
  const Result result = call(method);
  // The result of a call that threw means nothing, so it is dropped before anyone reads it.
  if (env->ExceptionCheck()) return std::nullopt;
  return result;
}

}  // namespace

std::optional<jint> callIntMethod(JNIEnv* env, jobject object, const char* name) {
  return callOwnMethod<jint>(env, object, name, "()I",
                             [&](jmethodID method) { return env->CallIntMethod(object, method); });
}

std::optional<bool> callBooleanMethod(JNIEnv* env, jobject object, const char* name) {
  return callOwnMethod<bool>(env, object, name, "()Z", [&](jmethodID method) {
    return env->CallBooleanMethod(object, method) == JNI_TRUE;
  });
}

// Call with no exception pending: FindClass may not run while one is.
void throwJava(JNIEnv* env, const char* className, const char* message) {
  ScopedLocalRef<jclass> exceptionClass(env, env->FindClass(className));
  if (exceptionClass.get() != nullptr) env->ThrowNew(exceptionClass.get(), message);
}
