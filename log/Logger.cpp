#include "log/Logger.h"

#include <android/log.h>

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "log/PerThread.h"

// Per thread: a tag assigned on one thread stays that thread's, and a record
// is built in a buffer no other thread writes to. Each is constructed on its
// thread's first use and destroyed when the thread ends.
struct Logger::Streams {
  Logger _d{ANDROID_LOG_DEBUG};
  Logger _i{ANDROID_LOG_INFO};
  Logger _v{ANDROID_LOG_VERBOSE};
  Logger _w{ANDROID_LOG_WARN};
  Logger _e{ANDROID_LOG_ERROR};
};

namespace {

// A record's generation: 0 for the records of a call made by the program, 1
// for those of a call that the sink made while it was handed one of those,
// and so on. Records past kLastGenerationWritten are dropped, so that a sink
// that calls into the library for every record it is handed ends.
constexpr int kLastGenerationWritten = 1;

struct HeldRecord {
  int priority;
  const char* tag;
  std::string text;
  int generation;
};

// Records held on this thread while an entry point works, how many
// RecordsAtReturn scopes are open, and the generation of a record made now.
thread_local int openScopes = 0;
thread_local int generationMadeNow = 0;

std::vector<HeldRecord>& heldRecords() { return perThread<std::vector<HeldRecord> >(); }

std::atomic<unsigned long long> droppedRecords{0};

// Held in place of a record where a message begins.
constexpr int kMessageStart = -1;

#if defined(__ANDROID__)
void messageStarts() {}
void recordsDone() {}
#else
}  // namespace
// Defined by the host stand-in of the Android log.
extern "C" void tessary_log_message_start();
extern "C" void tessary_log_records_done();
namespace {
void messageStarts() { tessary_log_message_start(); }
void recordsDone() { tessary_log_records_done(); }
#endif

// The generation of the last piece written on this thread: a message that the
// host joins goes to its sink when a hook is called, and what the sink's
// calls log then is one generation on from the message's.
thread_local int lastPieceGeneration = 0;

void callHook(void (*hook)()) {
  const int outer = std::exchange(generationMadeNow, lastPieceGeneration + 1);
  hook();
  generationMadeNow = outer;
}

void write(const HeldRecord& record) {
  if (record.priority == kMessageStart) {
    callHook(messageStarts);
    return;
  }
  lastPieceGeneration = record.generation;
  const int outer = std::exchange(generationMadeNow, record.generation + 1);
  __android_log_write(record.priority, record.tag, record.text.c_str());
  generationMadeNow = outer;
}

}  // namespace

Logger::RecordsAtReturn::RecordsAtReturn() { ++openScopes; }

Logger::RecordsAtReturn::~RecordsAtReturn() {
  if (openScopes > 1) {
    --openScopes;
    return;
  }
  // The sink may call into the library, whose records then wait until these
  // are all written, and go out after them.
  while (!heldRecords().empty()) {
    const std::vector<HeldRecord> records = std::exchange(heldRecords(), {});
    for (const HeldRecord& record : records) write(record);
    callHook(recordsDone);
  }
  --openScopes;
}

unsigned long long Logger::droppedRecords() { return ::droppedRecords.load(); }

Logger& Logger::debug() { return perThread<Streams>()._d; }
Logger& Logger::info() { return perThread<Streams>()._i; }
Logger& Logger::verbose() { return perThread<Streams>()._v; }
Logger& Logger::warn() { return perThread<Streams>()._w; }
Logger& Logger::error() { return perThread<Streams>()._e; }

Logger::Logger(int logPriority) : tag("Logger"), priority(logPriority) {}

Logger& Logger::tagged(const char* newTag) {
  tag = newTag;
  if (generationMadeNow > kLastGenerationWritten) return *this;
  if (openScopes > 0) {
    heldRecords().push_back({kMessageStart, newTag, std::string(), generationMadeNow});
  } else {
    callHook(messageStarts);
  }
  return *this;
}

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
  HeldRecord record{priority, tag, stream.str(), generationMadeNow};
  stream.str(std::string());
  stream.clear();
  if (record.generation > kLastGenerationWritten) {
    ++::droppedRecords;
  } else if (openScopes > 0) {
    heldRecords().push_back(std::move(record));
  } else {
    // Outside a call nothing says where the message ends: each piece
    // goes out on its own.
    write(record);
    callHook(recordsDone);
  }
}
