// Reads the host stand-in of android.graphics.Bitmap, whose pixels live in a
// direct ByteBuffer, through JNI.
#include <android/bitmap.h>

#include <atomic>
#include <mutex>

namespace {

// The stand-in class's three methods, looked up with the first bitmap and
// kept with a global reference to the class: Android's own library reaches
// a bitmap without a lookup per call, and the stand-in should weigh on a
// measurement no more than the platform does.
struct BitmapMethods {
  jclass bitmapClass;
  jmethodID info;
  jmethodID lock;
  jmethodID unlock;
};

std::atomic<const BitmapMethods*> knownMethods{nullptr};
std::mutex lookupMutex;

// Null when the methods cannot be found (the VM's exception then pending)
// or when the object is not of the class first seen.
const BitmapMethods* methodsOf(JNIEnv* env, jobject bitmap) {
  const auto ofThisBitmap = [&](const BitmapMethods* methods) {
    return env->IsInstanceOf(bitmap, methods->bitmapClass) ? methods : nullptr;
  };
  if (const BitmapMethods* methods = knownMethods.load(std::memory_order_acquire))
    return ofThisBitmap(methods);
  const std::lock_guard<std::mutex> guard(lookupMutex);
  if (const BitmapMethods* methods = knownMethods.load(std::memory_order_acquire))
    return ofThisBitmap(methods);
  jclass bitmapClass = env->GetObjectClass(bitmap);
  if (bitmapClass == nullptr) return nullptr;
  BitmapMethods found{};
  found.info = env->GetMethodID(bitmapClass, "nativeInfo", "()[I");
  found.lock = found.info ? env->GetMethodID(bitmapClass, "nativeLock", "()Ljava/nio/ByteBuffer;") : nullptr;
  found.unlock = found.lock ? env->GetMethodID(bitmapClass, "nativeUnlock", "()Z") : nullptr;
  found.bitmapClass = found.unlock ? static_cast<jclass>(env->NewGlobalRef(bitmapClass)) : nullptr;
  env->DeleteLocalRef(bitmapClass);
  if (found.bitmapClass == nullptr) return nullptr;
  // Kept for the life of the process, as the class is.
  const BitmapMethods* methods = new BitmapMethods(found);
  knownMethods.store(methods, std::memory_order_release);
  return methods;
}

// Calls one of the bitmap's methods; false, with the VM's exception pending
// where there is one, when the call cannot be made or throws.
template <typename Call>
bool callBitmapMethod(JNIEnv* env, jobject bitmap, jmethodID BitmapMethods::*method, Call call) {
  const BitmapMethods* methods = methodsOf(env, bitmap);
  if (methods == nullptr) return false;
  call(methods->*method);
  return !env->ExceptionCheck();
}

}  // namespace

extern "C" int AndroidBitmap_getInfo(JNIEnv* env, jobject bitmap, AndroidBitmapInfo* info) {
  if (env == nullptr || bitmap == nullptr || info == nullptr) return ANDROID_BITMAP_RESULT_BAD_PARAMETER;
  jintArray values = nullptr;
  const bool called = callBitmapMethod(env, bitmap, &BitmapMethods::info, [&](jmethodID method) {
    values = static_cast<jintArray>(env->CallObjectMethod(bitmap, method));
  });
  if (!called || values == nullptr) return ANDROID_BITMAP_RESULT_JNI_EXCEPTION;
  jint fields[5] = {};
  env->GetIntArrayRegion(values, 0, 5, fields);
  env->DeleteLocalRef(values);
  if (env->ExceptionCheck()) return ANDROID_BITMAP_RESULT_JNI_EXCEPTION;
  info->width = static_cast<uint32_t>(fields[0]);
  info->height = static_cast<uint32_t>(fields[1]);
  info->stride = static_cast<uint32_t>(fields[2]);
  info->format = fields[3];
  info->flags = static_cast<uint32_t>(fields[4]);
  return ANDROID_BITMAP_RESULT_SUCCESS;
}

extern "C" int AndroidBitmap_lockPixels(JNIEnv* env, jobject bitmap, void** addressPtr) {
  if (env == nullptr || bitmap == nullptr) return ANDROID_BITMAP_RESULT_BAD_PARAMETER;
  jobject pixels = nullptr;
  const bool called = callBitmapMethod(env, bitmap, &BitmapMethods::lock, [&](jmethodID method) {
    pixels = env->CallObjectMethod(bitmap, method);
  });
  if (!called) return ANDROID_BITMAP_RESULT_JNI_EXCEPTION;
  // A recycled bitmap has no pixels to lock.
  if (pixels == nullptr) return ANDROID_BITMAP_RESULT_ALLOCATION_FAILED;
  void* address = env->GetDirectBufferAddress(pixels);
  env->DeleteLocalRef(pixels);
  if (addressPtr != nullptr) *addressPtr = address;
  return ANDROID_BITMAP_RESULT_SUCCESS;
}

extern "C" int AndroidBitmap_unlockPixels(JNIEnv* env, jobject bitmap) {
  if (env == nullptr || bitmap == nullptr) return ANDROID_BITMAP_RESULT_BAD_PARAMETER;
  jboolean unlocked = JNI_FALSE;
  const bool called = callBitmapMethod(env, bitmap, &BitmapMethods::unlock, [&](jmethodID method) {
    unlocked = env->CallBooleanMethod(bitmap, method);
  });
  if (!called) return ANDROID_BITMAP_RESULT_JNI_EXCEPTION;
  return unlocked ? ANDROID_BITMAP_RESULT_SUCCESS : ANDROID_BITMAP_RESULT_BAD_PARAMETER;
}
