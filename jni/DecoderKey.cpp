#include "DecoderKey.h"

#include "JniGuards.h"

std::optional<int> decoderKey(JNIEnv* env, jobject receiver) {
  ScopedLocalRef<jclass> receiverClass(env, env->GetObjectClass(receiver));
  if (receiverClass.get() == nullptr) return std::nullopt;
  const jmethodID hashCode = env->GetMethodID(receiverClass.get(), "hashCode", "()I");
  if (hashCode == nullptr) return std::nullopt;
  const jint key = env->CallIntMethod(receiver, hashCode);
  if (env->ExceptionCheck()) return std::nullopt;
  return key;
}

WebPInternal* registeredDecoder(JNIEnv* env, jobject receiver) {
  const std::optional<int> key = decoderKey(env, receiver);
  return key ? WebPInternal::get(*key) : nullptr;
}
