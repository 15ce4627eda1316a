// JNI entry points of com.brackwell.tessary.Tessary for decoding.
//
// Every entry point returns at once, with the VM's exception pending, when a
// JNI lookup fails; none raises an exception of its own. They are noexcept so
// that no C++ exception can ever unwind into the VM.
#include "Tessary.h"

#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/mux.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <new>
#include <optional>

#include "JniGuards.h"
#include "Logger.h"
#include "WebPInternal.h"

const char* const TAG = "Tessary";

namespace {

// The receiver's own hashCode(), asked anew on every call so that the key
// follows the object and not anything cached here.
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

// A decoder over a private copy of the array; a null array reads as empty and
// a copy that cannot be allocated leaves the decoder inert.
std::unique_ptr<WebPInternal> decoderForCopyOf(JNIEnv* env, jbyteArray image) {
  const jsize length = image != nullptr ? env->GetArrayLength(image) : 0;
  unsigned char* block = new (std::nothrow) unsigned char[length];
  if (block == nullptr) return std::unique_ptr<WebPInternal>(new WebPInternal(nullptr, 0));
  if (length > 0) env->GetByteArrayRegion(image, 0, length, reinterpret_cast<jbyte*>(block));
  return std::unique_ptr<WebPInternal>(new WebPInternal(block, static_cast<unsigned int>(length)));
}

// Removes the decoder registered under `key`, if any, and deletes it.
void releaseDecoder(int key) {
  WebPInternal* decoder = WebPInternal::get(key);
  if (decoder == nullptr) return;
  WebPInternal::remove(key);
  delete decoder;
}

// A non-direct buffer reports -1; larger buffers than the decoder can address
// are used only up to what it can.
unsigned int usableCapacity(jlong capacity) {
  if (capacity < 0) return 0;
  return static_cast<unsigned int>(std::min<jlong>(capacity, std::numeric_limits<unsigned int>::max()));
}

}  // namespace

extern "C" {

JNIEXPORT void JNICALL Java_com_brackwell_tessary_Tessary_checkWebPVersion(JNIEnv*, jobject) noexcept {
  const int muxVersion = WebPGetMuxVersion();
  const int demuxVersion = WebPGetDemuxVersion();
  const int decoderVersion = WebPGetDecoderVersion();
  Logger& debug = Logger::debug();
  debug.tag = TAG;
  debug << "mux " << muxVersion << ", demux " << demuxVersion << ", decoder " << decoderVersion;
}

JNIEXPORT void JNICALL Java_com_brackwell_tessary_Tessary_initialize(JNIEnv* env, jobject receiver,
                                                                     jbyteArray image,
                                                                     jobject infoObject) noexcept {
  std::unique_ptr<WebPInternal> decoder = decoderForCopyOf(env, image);
  if (infoObject != nullptr && !decoder->fillWebPInfo(env, infoObject)) return;
  const std::optional<int> key = decoderKey(env, receiver);
  if (!key) return;

  // A repeated initialize replaces the image: the earlier decoder would
  // otherwise keep answering for this object while the info object describes
  // the new one, and the new decoder would leak.
  releaseDecoder(*key);
  WebPInternal::put(*key, decoder.release());
}

JNIEXPORT jboolean JNICALL Java_com_brackwell_tessary_Tessary_hasNextFrame(JNIEnv* env,
                                                                           jobject receiver) noexcept {
  WebPInternal* decoder = registeredDecoder(env, receiver);
  return decoder != nullptr && decoder->hasNextFrame() ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT void JNICALL Java_com_brackwell_tessary_Tessary_nextFrame(JNIEnv* env, jobject receiver,
                                                                    jobject buffer,
                                                                    jobject infoObject) noexcept {
  WebPInternal* decoder = registeredDecoder(env, receiver);
  if (decoder == nullptr) return;
  void* address = buffer != nullptr ? env->GetDirectBufferAddress(buffer) : nullptr;
  const jlong capacity = buffer != nullptr ? env->GetDirectBufferCapacity(buffer) : 0;
  decoder->nextFrame(address, usableCapacity(capacity));
  if (infoObject != nullptr) decoder->fillWebPInfo(env, infoObject);
}

JNIEXPORT void JNICALL Java_com_brackwell_tessary_Tessary_release(JNIEnv* env, jobject receiver) noexcept {
  const std::optional<int> key = decoderKey(env, receiver);
  if (key) releaseDecoder(*key);
}

}  // extern "C"
