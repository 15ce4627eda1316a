/*
 * Receives Android log writes and passes them to the sink in use. For stderr and the forwarder,
 * pieces are joined per thread, outside the lock, and delivered when a message starts, when the
 * records are done, or when a piece's priority or tag differs. Capture stores each piece as its
 * own record until drain takes them. The sink, its forwarder, the threshold and the captured
 * records are shared by all threads under one mutex.
 */
#include "HostLog.h"

#include <android/log.h>

#include <cstdio>
#include <mutex>

#include "log/PerThread.h"

namespace hostlog {
namespace {

// Records arrive from many threads at once.
std::mutex mutex;
Sink currentSink = Sink::Stderr;
Forwarder currentForwarder = nullptr;
int stderrThreshold = ANDROID_LOG_ERROR;
std::vector<Record> captured;

char priorityLetter(int priority) {
  switch (priority) {
    case ANDROID_LOG_VERBOSE:
      return 'V';
    case ANDROID_LOG_DEBUG:
      return 'D';
    case ANDROID_LOG_INFO:
      return 'I';
    case ANDROID_LOG_WARN:
      return 'W';
    case ANDROID_LOG_ERROR:
      return 'E';
    default:
      return '?';
  }
}

// Keeps a record on one line. Backslashes are doubled so that a literal \n in the text differs
// from an escaped line feed; bytes from 0x80 up pass unchanged, which leaves UTF-8 intact.
void appendEscaped(std::string& out, const std::string& text) {
  for (unsigned char c : text) {
    switch (c) {
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        // Byte 0x1b becomes \x1b: four characters and the closing NUL fill the buffer.
        if (c < 0x20 || c == 0x7f) {
          char hex[5];
          std::snprintf(hex, sizeof hex, "\\x%02x", c);
          out += hex;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
}

}  // namespace

void setSink(Sink sink, Forwarder forwarder) {
  std::lock_guard<std::mutex> lock(mutex);
  // Forward without a forwarder falls back to stderr, so deliverJoined can call the forwarder
  // without a null check.
  currentSink = sink == Sink::Forward && forwarder == nullptr ? Sink::Stderr : sink;
  currentForwarder = forwarder;
  // Records captured under the previous choice are dropped.
  captured.clear();
}

void setStderrThreshold(int priority) {
  std::lock_guard<std::mutex> lock(mutex);
  stderrThreshold = priority;
}

std::vector<Record> drain() {
  std::lock_guard<std::mutex> lock(mutex);
  std::vector<Record> records;
  records.swap(captured);
  return records;
}

std::string formatLine(const Record& record) {
  std::string line(1, priorityLetter(record.priority));
  line += '/';
  appendEscaped(line, record.tag);
  line += ": ";
  appendEscaped(line, record.text);
  return line;
}

namespace {

void writeLine(const Record& record, int threshold) {
  if (record.priority < threshold) return;
  std::string line = formatLine(record);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
}

// The message whose pieces this thread is joining for the readable sinks.
thread_local bool joining = false;
Record& joined() { return perThread<Record>(); }

// Hands the joined message, without its closing line feed, to the readable
// sink in use.
void deliverJoined() {
  if (!joining) return;
  // Cleared before the forwarder runs, so that anything it logs on this thread starts a new
  // message instead of delivering this one again.
  joining = false;
  Record record = std::move(joined());
  if (!record.text.empty() && record.text.back() == '\n') record.text.pop_back();
  std::unique_lock<std::mutex> lock(mutex);
  // The sink is read at delivery: a message begun for stderr is dropped if the sink has since
  // become Capture or Discard.
  switch (currentSink) {
    case Sink::Stderr:
      writeLine(record, stderrThreshold);
      break;
    case Sink::Forward: {
      // The forwarder may run other code that logs again: not under the lock.
      const Forwarder forward = currentForwarder;
      const int threshold = stderrThreshold;
      lock.unlock();
      // A record the forwarder could not deliver goes to stderr, under the threshold copied while
      // the lock was held.
      if (!forward(record)) writeLine(record, threshold);
      break;
    }
    case Sink::Capture:
    case Sink::Discard:
      break;
  }
}

}  // namespace
}  // namespace hostlog

extern "C" void tessary_log_message_start() { hostlog::deliverJoined(); }

extern "C" void tessary_log_records_done() { hostlog::deliverJoined(); }

extern "C" int __android_log_write(int priority, const char* tag, const char* text) {
  using namespace hostlog;
  Record record{priority, tag ? tag : "", text ? text : ""};
  std::unique_lock<std::mutex> lock(mutex);
  switch (currentSink) {
    case Sink::Stderr:
    case Sink::Forward:
      // Joined with the pieces before it until the message ends; a piece of
      // another priority or tag ends it too.
      lock.unlock();
      // deliverJoined takes the same mutex, which is not recursive, so the lock must be released
      // by now.
      if (joining && (joined().priority != record.priority || joined().tag != record.tag)) deliverJoined();
      if (joining) {
        joined().text += record.text;
      } else {
        joined() = std::move(record);
        joining = true;
      }
      break;
    case Sink::Capture:
      captured.push_back(std::move(record));
      break;
    case Sink::Discard:
      break;
  }
  return 1;
}
