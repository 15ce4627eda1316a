#include "Logger.h"

#include <android/log.h>

#include <string>
#include <utility>
#include <vector>

// Per thread: a tag assigned on one thread stays that thread's, and a record
// is built in a buffer no other thread writes to. Each is constructed on its
// thread's first use and destroyed when the thread ends.
thread_local Logger Logger::_d(ANDROID_LOG_DEBUG);
thread_local Logger Logger::_i(ANDROID_LOG_INFO);
thread_local Logger Logger::_v(ANDROID_LOG_VERBOSE);
thread_local Logger Logger::_w(ANDROID_LOG_WARN);
thread_local Logger Logger::_e(ANDROID_LOG_ERROR);

namespace {

struct HeldRecord {
  int priority;
  const char* tag;
  std::string text;
};

// Records held on this thread while an entry point works, and how many
// RecordsAtReturn scopes are open.
thread_local int openScopes = 0;
thread_local std::vector<HeldRecord> heldRecords;

}  // namespace

Logger::RecordsAtReturn::RecordsAtReturn() { ++openScopes; }

Logger::RecordsAtReturn::~RecordsAtReturn() {
  if (openScopes > 1) {
    --openScopes;
    return;
  }
  // The sink may call into the library, whose records then wait until these
  // are all written, and go out after them.
  while (!heldRecords.empty()) {
    const std::vector<HeldRecord> records = std::exchange(heldRecords, {});
    for (const HeldRecord& record : records)
      __android_log_write(record.priority, record.tag, record.text.c_str());
  }
  --openScopes;
}

Logger& Logger::debug() { return _d; }
Logger& Logger::info() { return _i; }
Logger& Logger::verbose() { return _v; }
Logger& Logger::warn() { return _w; }
Logger& Logger::error() { return _e; }

Logger::Logger(int logPriority) : tag("Logger"), priority(logPriority) {}

template <typename T>
Logger& Logger::insert(const T& value) {
  stream << value;
  flush();
  return *this;
}

Logger& Logger::operator<<(char value) { return insert(value); }

Logger& Logger::operator<<(int value) { return insert(value); }

Logger& Logger::operator<<(unsigned int value) { return *this << static_cast<int>(value); }

Logger& Logger::operator<<(double value) { return insert(value); }

Logger& Logger::operator<<(const char* value) { return insert(value ? value : "(null)"); }

void Logger::flush() {
  std::string text = stream.str();
  if (openScopes > 0) {
    heldRecords.push_back({priority, tag, std::move(text)});
  } else {
    __android_log_write(priority, tag, text.c_str());
  }
  stream.str(std::string());
  stream.clear();
}
