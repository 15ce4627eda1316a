// Reads the host stand-in of android.graphics.Bitmap, whose pixels live in a
// direct ByteBuffer, through JNI.
#include <android/bitmap.h>

namespace {

// Calls a method of the bitmap's own class; false, with the VM's exception
// pending, when the call cannot be made or throws.
template <typename Call>
bool callBitmapMethod(JNIEnv* env, jobject bitmap, const char* name, const char* signature, Call call) {
  jclass bitmapClass = env->GetObjectClass(bitmap);
  if (bitmapClass == nullptr) return false;
  const jmethodID method = env->GetMethodID(bitmapClass, name, signature);
  env->DeleteLocalRef(bitmapClass);
  if (method == nullptr) return false;
  call(method);
  return !env->ExceptionCheck();
}

}  // namespace

extern "C" int AndroidBitmap_getInfo(JNIEnv* env, jobject bitmap, AndroidBitmapInfo* info) {
  if (env == nullptr || bitmap == nullptr || info == nullptr) return ANDROID_BITMAP_RESULT_BAD_PARAMETER;
  jintArray values = nullptr;
  const bool called = callBitmapMethod(env, bitmap, "nativeInfo", "()[I", [&](jmethodID method) {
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
  const bool called =
      callBitmapMethod(env, bitmap, "nativeLock", "()Ljava/nio/ByteBuffer;",
                       [&](jmethodID method) { pixels = env->CallObjectMethod(bitmap, method); });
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
  const bool called = callBitmapMethod(env, bitmap, "nativeUnlock", "()Z", [&](jmethodID method) {
    unlocked = env->CallBooleanMethod(bitmap, method);
  });
  if (!called) return ANDROID_BITMAP_RESULT_JNI_EXCEPTION;
  return unlocked ? ANDROID_BITMAP_RESULT_SUCCESS : ANDROID_BITMAP_RESULT_BAD_PARAMETER;
}
