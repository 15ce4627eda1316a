// The Java bridge of com.brackwell.tessary.Tessary.
#pragma once

// Tag of the log records written by the Java bridge.
extern const char* const TAG;
