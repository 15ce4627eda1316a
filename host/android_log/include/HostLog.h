// Where the host stand-in of the Android log sends its records.
//
// By default records of warning priority and above go to stderr, one line
// each: priority letter, tag and text, with control characters escaped so
// that a record never spans lines. A Java library is quiet unless asked; the
// threshold lowers it.
//
// The readable sinks (stderr, the forwarder) get each message whole: the
// pieces that one statement wrote, joined, without the closing line feed.
// The logger says where messages start and where a call's records end
// (tessary_log_message_start, tessary_log_records_done); pieces written
// otherwise go out at the next of those. The capture keeps every piece as
// the Android log receives it.
// Tests swap the sink to see each record exactly as it was written; a
// forwarder hands each record to other code, such as Java's System.Logger.
#pragma once

#include <string>
#include <vector>

namespace hostlog {

struct Record {
  int priority;
  std::string tag;
  std::string text;

  bool operator==(const Record& other) const {
    return priority == other.priority && tag == other.tag && text == other.text;
  }
};

enum class Sink {
  Stderr,   // one readable line per record
  Capture,  // kept in memory until drained
  Discard,  // dropped
  Forward,  // handed to the forwarder, outside any lock of the sink's
};

// Receives a record; answers false when it could not take it, and the record
// then goes to stderr.
using Forwarder = bool (*)(const Record& record);

// `forwarder` is used by Sink::Forward only, and must be given with it.
void setSink(Sink sink, Forwarder forwarder = nullptr);

// Returns the captured records, oldest first, and forgets them.
std::vector<Record> drain();

// The lowest priority that the stderr sink writes (ANDROID_LOG_WARN unless
// changed); a priority above ANDROID_LOG_ERROR silences it.
void setStderrThreshold(int priority);

// The stderr form of one record, without the line feed.
std::string formatLine(const Record& record);

}  // namespace hostlog
