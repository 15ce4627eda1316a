// Copying a decoder's information into a Java info object.
#pragma once

#include <jni.h>

#include "decode/WebPInternal.h"

// Writes the eight values into the int fields of the same names of
// `infoObject`, in their order. Returns false, with the VM's exception
// pending, when the object lacks one of them.
bool fillWebPInfo(JNIEnv* env, jobject infoObject, const WebPInfo& values);
