/*
 * Reports exhausted memory as a log record or a Java exception, leaving any pending exception in
 * place.
 */
#include "jni/EntryGuard.h"

#include "jni/JavaCalls.h"
#include "jni/Tessary.h"

void reportOutOfMemory(JNIEnv* env, Road road) {
  if (road == Road::Quiet) {
    Logger::error(TAG) << "out of memory\n";
    return;
  }
  if (!env->ExceptionCheck())
    throwJava(env, "java/lang/OutOfMemoryError", "the native library ran out of memory");
}
