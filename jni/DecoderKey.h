// How the entry points find an object's decoder.
#pragma once

#include <jni.h>

#include <optional>

#include "WebPInternal.h"

// The receiver's own hashCode(), asked anew on every call so that the key
// follows the object and not anything cached here. Empty, with the VM's
// exception pending, when it cannot be asked or throws.
std::optional<int> decoderKey(JNIEnv* env, jobject receiver);

// The decoder registered for the receiver; null when there is none, or when
// the key cannot be had (the VM's exception is then pending).
WebPInternal* registeredDecoder(JNIEnv* env, jobject receiver);
