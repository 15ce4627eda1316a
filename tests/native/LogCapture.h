// Captures the log records written while it is alive.
#pragma once

#include <vector>

#include "HostLog.h"

class LogCapture {
 public:
  LogCapture() { hostlog::setSink(hostlog::Sink::Capture); }
  ~LogCapture() { hostlog::setSink(hostlog::Sink::Stderr); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // The records written since the last call.
  std::vector<hostlog::Record> take() { return hostlog::drain(); }
};

// Lets gtest print records readably in failure messages.
void PrintTo(const hostlog::Record& record, std::ostream* out);
