// Where the host stand-in of the Android log sends its records.
//
// By default every record goes to stderr as one line: priority letter, tag and
// text, with control characters escaped so that a record never spans lines.
// Tests swap the sink to see each record exactly as it was written.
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
};

void setSink(Sink sink);

// Returns the captured records, oldest first, and forgets them.
std::vector<Record> drain();

// The stderr form of one record, without the line feed.
std::string formatLine(const Record& record);

}  // namespace hostlog
