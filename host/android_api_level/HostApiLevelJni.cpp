// JNI side of the host stand-in of Android's API level, for the stand-in
// android.graphics.Bitmap: its switch between the levels before and after
// bitmaps reported their alpha flags.
#include <jni.h>

#include "HostApiLevel.h"

extern "C" JNIEXPORT void JNICALL Java_android_graphics_Bitmap_nativeSetApiLevel(JNIEnv*, jclass,
                                                                                 jint level) noexcept {
  setHostApiLevel(level);
}
