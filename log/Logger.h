// Process-wide log streams, one per Android log priority.
//
// Every insertion becomes one record of the Android log at once: a message of
// n pieces is n records with the stream's priority and its current tag. Each
// thread has its own five streams, tag and text included, so records written
// on different threads at once never mix and never take another's tag. The
// tag pointer is kept, not copied, and must stay valid while it is the tag.
//
// Off Android, the host stand-in of the log is also told where each message
// written in one statement begins (Logger::warn(TAG) << ...) and where a
// call's records end, so that its readable sinks can show a message as one
// record; its capture keeps every piece.
#pragma once

#include <sstream>

class Logger {
 public:
  static Logger& debug();
  static Logger& info();
  static Logger& verbose();
  static Logger& warn();
  static Logger& error();

  // The same streams with their tag set to `tag` first, for writing a
  // message in one statement: Logger::warn(TAG) << "a " << 1 << '\n';
  static Logger& debug(const char* tag) { return debug().tagged(tag); }
  static Logger& info(const char* tag) { return info().tagged(tag); }
  static Logger& verbose(const char* tag) { return verbose().tagged(tag); }
  static Logger& warn(const char* tag) { return warn().tagged(tag); }
  static Logger& error(const char* tag) { return error().tagged(tag); }

  explicit Logger(int logPriority);
  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;
  ~Logger() = default;

  Logger& operator<<(char value);
  Logger& operator<<(int value);
  // Formatted as a signed int: 4294967295 is written as -1.
  Logger& operator<<(unsigned int value);
  Logger& operator<<(double value);
  // A null pointer is written as the text "(null)".
  Logger& operator<<(const char* value);

  // Writes the buffered text as one record, even when it is empty, and
  // empties the buffer. The text ends at its first NUL character.
  void flush();

  // While one of these lives on a thread, that thread's records are held and
  // written, in order, when the outermost one ends. Every JNI entry point
  // holds one for its whole work, so that a log sink that calls back into
  // the library (Java's System.Logger on a desktop) runs only after the
  // call's work is done and its locks are given back, and a message's
  // records are never interleaved with the records of the sink's own calls.
  // Elsewhere records go out at once.
  //
  // The records of a call that the sink makes while it is handed a record
  // are written after it, once; the records of a call that the sink makes
  // while it is handed one of those are dropped and counted. A sink that
  // calls into the library for every record, guarded or not, therefore ends.
  class RecordsAtReturn {
   public:
    RecordsAtReturn();
    ~RecordsAtReturn();
    RecordsAtReturn(const RecordsAtReturn&) = delete;
    RecordsAtReturn& operator=(const RecordsAtReturn&) = delete;
  };

  // Records dropped so far, in the whole process, because a sink's calls
  // made them while it was handed the records of its own earlier calls.
  static unsigned long long droppedRecords();

  const char* tag;

 private:
  template <typename T>
  Logger& insert(const T& value);
  Logger& tagged(const char* newTag);

  std::stringstream stream;
  const int priority;

  // A thread's five streams.
  struct Streams;
};
