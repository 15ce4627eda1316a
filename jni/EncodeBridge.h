// What the encoders' entry points share: the settings an EncodeOptions
// object holds, where the encoded bytes go, and how a failed encode becomes
// an exception. The roads that throw use it (StillEncoder, AnimationEncoder,
// GifConverter); Tessary.encodeRGBA, which reports only to the log, does not.
#pragma once

#include <jni.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "encode/EncodeResult.h"
#include "encode/EncodeSettings.h"

// The settings an EncodeOptions object holds, read from its fields (which
// the Java side has checked). Empty, with the VM's exception pending, when
// one cannot be read.
std::optional<EncodeSettings> settingsOf(JNIEnv* env, jobject options);

// Raises the exception a failed encode's kind calls for: settings libwebp
// refuses as a bad argument, out of memory as the VM says it, the rest as I/O
// failures. No record: the caller has the exception, and a log line beside
// it would only say it twice.
void encodeFailed(JNIEnv* env, const EncodeError& why);

// Where the encoded bytes go: a file, or, for a null path, a byte[] that the
// call returns.
struct EncodeOutput {
  std::optional<std::string> path;
  // A float[] (or null) whose first element receives the quality the
  // pictures were encoded at; the caller's local reference.
  jfloatArray quality = nullptr;

  // Empty, with an exception pending, when the path cannot be read or names
  // no file (a NUL in it).
  static std::optional<EncodeOutput> of(JNIEnv* env, jstring path, jfloatArray quality = nullptr);

  // Writes the encoded file whole, or copies the bytes into a new byte[],
  // and the quality into `quality`; a failed encode raises its exception
  // instead. A failure raises IOException (OutOfMemoryError for an array
  // the VM cannot make, or as the encode's kind says) and answers false;
  // `array` is null for a file.
  bool deliver(JNIEnv* env, const EncodeResult& encoded, jbyteArray& array) const;
};

// A byte[] (null for none) copied into `bytes`; false with an exception
// pending when the VM has no memory for it.
bool bytesOf(JNIEnv* env, jbyteArray array, std::vector<uint8_t>& bytes);

void throwIOException(JNIEnv* env, const std::string& message);
