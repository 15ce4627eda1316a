/*
 * Asks the receiver for its hashCode() and looks its decoder up under that key, skipping the
 * lookup if asking fails.
 */
#include "DecoderKey.h"

#include "DecoderRegistry.h"
#include "JavaCalls.h"

std::optional<int> decoderKey(JNIEnv* env, jobject receiver) {
  return callIntMethod(env, receiver, "hashCode");
}

WebPInternal* registeredDecoder(JNIEnv* env, jobject receiver) {
  const std::optional<int> key = decoderKey(env, receiver);
  return key ? DecoderRegistry::get(*key) : nullptr;
}
