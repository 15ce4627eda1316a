// Host stand-in for the one call Tessary makes into Android's log library.
// Only what the library uses is declared; on Android the platform header and
// liblog are used instead and this folder is not built.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

enum android_LogPriority {
  ANDROID_LOG_VERBOSE = 2,
  ANDROID_LOG_DEBUG = 3,
  ANDROID_LOG_INFO = 4,
  ANDROID_LOG_WARN = 5,
  ANDROID_LOG_ERROR = 6,
};

// Writes one record. Returns a non-negative value on success.
int __android_log_write(int priority, const char* tag, const char* text);

#ifdef __cplusplus
}
#endif
