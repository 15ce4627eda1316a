// How an Android bitmap's pixels carry alpha: one decision for every road
// that reads or writes bitmaps.
//
// Levels: Android reports it in AndroidBitmapInfo.flags from API 30 on.
// Before, the flags always read "premultiplied", so there the bitmap's own
// isPremultiplied() and hasAlpha() (API 19 on) decide. Supported from API 19.
#pragma once

#include <android/bitmap.h>
#include <jni.h>

#include <optional>

enum class BitmapAlpha {
  Premultiplied,  // colours multiplied by alpha, Android's default
  Straight,       // setPremultiplied(false)
  Opaque,         // no alpha: every pixel is opaque
};

// Empty, with the VM's exception pending, when asking the bitmap fails.
std::optional<BitmapAlpha> alphaOf(JNIEnv* env, jobject bitmap, const AndroidBitmapInfo& info);
