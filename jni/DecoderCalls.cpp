#include "jni/DecoderCalls.h"

#include <algorithm>

#include "jni/JavaCalls.h"
#include "jni/JniGuards.h"
#include "jni/NativeMemory.h"

namespace {

DecoderRegistry::Owns ownedBy(JNIEnv* env, jobject receiver) {
  return [env, receiver](jweak owner) { return env->IsSameObject(owner, receiver) == JNI_TRUE; };
}

// Deletes a decoder taken out of the registry, once the calls in flight on
// it are done; the weak reference to its owner goes with the entry.
void discard(const DecoderRegistry::Entry& entry) {
  if (entry == nullptr) return;
  const std::lock_guard<std::mutex> lock(entry->lock());
  entry->discard();
}

}  // namespace

std::optional<int> decoderKey(JNIEnv* env, jobject receiver) {
  return callIntMethod(env, receiver, "hashCode");
}

LockedDecoder::LockedDecoder(JNIEnv* env, jobject receiver) {
  const std::optional<int> key = decoderKey(env, receiver);
  if (key) lock(env, receiver, *key);
}

LockedDecoder::LockedDecoder(JNIEnv* env, jobject receiver, int key) { lock(env, receiver, key); }

void LockedDecoder::lock(JNIEnv* env, jobject receiver, int key) {
  entry_ = DecoderRegistry::find(key, ownedBy(env, receiver));
  if (entry_ != nullptr) lock_ = std::unique_lock<std::mutex>(entry_->lock());
}

bool registerDecoder(JNIEnv* env, jobject receiver, int key, std::unique_ptr<WebPInternal> decoder) {
  JavaVM* vm = nullptr;
  if (env->GetJavaVM(&vm) != JNI_OK) return false;
  // Weak, so that a dropped object's decoder can be found and deleted.
  const jweak owner = env->NewWeakGlobalRef(receiver);
  if (owner == nullptr) return false;
  auto entry = std::make_shared<DecoderEntry>(std::move(decoder), std::make_unique<WeakOwner>(vm, owner));
  discard(DecoderRegistry::replace(key, std::move(entry), ownedBy(env, receiver)));
  return true;
}

std::unique_ptr<WebPInternal> decoderForCopyOf(JNIEnv* env, jbyteArray image, jsize length,
                                               WebPInternal::RefusalRecords records) {
  return WebPInternal::overNewBlock(
      static_cast<size_t>(length),
      [&](unsigned char* block) {
        env->GetByteArrayRegion(image, 0, length, reinterpret_cast<jbyte*>(block));
      },
      NativeMemory::imageLimits(), records);
}

void releaseDecoder(JNIEnv* env, jobject receiver, int key) {
  discard(DecoderRegistry::take(key, ownedBy(env, receiver)));
}

void releaseUnreachable(JNIEnv* env) {
  // A weak reference reads as null once its object is unreachable; such an
  // owner can never call again, and no call of it can still be running.
  const auto orphans = DecoderRegistry::takeOrphans(
      [env](jweak owner) { return env->IsSameObject(owner, nullptr) == JNI_TRUE; });
  for (const DecoderRegistry::Entry& orphan : orphans) discard(orphan);
}
