/*
 * Checks that what is inserted into a Logger arrives as log records with the right priority, tag
 * and text. Most tests put a LogCapture in place, write, then compare the whole list that take()
 * drains, so a missing or extra record fails as surely as a wrong one. The streams behind the
 * accessors outlive a test and keep their tag, so a test assigns the tag before it writes. The
 * last test calls hostlog::formatLine directly and needs no capture.
 */
#include <android/log.h>
#include <gtest/gtest.h>

#include <functional>

#include "LogCapture.h"
#include "log/Logger.h"

namespace {

using hostlog::Record;

TEST(LoggerTest, EachInsertionIsOneRecordFormattedAsAStreamWould) {
  struct Case {
    const char* name;
    std::function<void(Logger&)> insert;
    const char* text;
  } cases[] = {
      {"text", [](Logger& l) { l << "hello world\n"; }, "hello world\n"},
      {"empty text", [](Logger& l) { l << ""; }, ""},
      {"null text", [](Logger& l) { l << static_cast<const char*>(nullptr); }, "(null)"},
      {"negative int", [](Logger& l) { l << -42; }, "-42"},
      {"int max", [](Logger& l) { l << 2147483647; }, "2147483647"},
      {"unsigned below 2^31", [](Logger& l) { l << 2147483647u; }, "2147483647"},
      {"unsigned 2^31 reads as signed", [](Logger& l) { l << 2147483648u; }, "-2147483648"},
      {"unsigned max reads as -1", [](Logger& l) { l << 4294967295u; }, "-1"},
      {"char", [](Logger& l) { l << 'x'; }, "x"},
      {"newline char", [](Logger& l) { l << '\n'; }, "\n"},
      {"NUL char ends the text", [](Logger& l) { l << '\0'; }, ""},
      {"double, precision 6", [](Logger& l) { l << 3.14159265; }, "3.14159"},
      {"large double", [](Logger& l) { l << 1234567890.0; }, "1.23457e+09"},
  };
  LogCapture capture;
  Logger& logger = Logger::error();
  logger.tag = "T";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.insert(logger);
    // Draining here leaves nothing for the next case. Empty text must still give one record, not
    // none.
    EXPECT_EQ(capture.take(), (std::vector<Record>{{ANDROID_LOG_ERROR, "T", c.text}}));
  }
}

TEST(LoggerTest, ChainWritesOneRecordPerPieceUnderTheTagAssignedBefore) {
  LogCapture capture;
  Logger& logger = Logger::warn();
  logger.tag = "Chain";
  logger << "a " << 1 << ' ' << 2u << " b\n";
  EXPECT_EQ(capture.take(), (std::vector<Record>{{ANDROID_LOG_WARN, "Chain", "a "},
                                                 {ANDROID_LOG_WARN, "Chain", "1"},
                                                 {ANDROID_LOG_WARN, "Chain", " "},
                                                 {ANDROID_LOG_WARN, "Chain", "2"},
                                                 {ANDROID_LOG_WARN, "Chain", " b\n"}}));

  // The tag stays assigned after a chain ends, so a later statement still writes under it.
  logger << "later";
  EXPECT_EQ(capture.take(), (std::vector<Record>{{ANDROID_LOG_WARN, "Chain", "later"}}));
}

TEST(LoggerTest, AccessorsGiveOneStreamPerPriority) {
  struct Case {
    const char* name;
    Logger& (*accessor)();
    int priority;
  } cases[] = {
      {"verbose", Logger::verbose, ANDROID_LOG_VERBOSE}, {"debug", Logger::debug, ANDROID_LOG_DEBUG},
      {"info", Logger::info, ANDROID_LOG_INFO},          {"warn", Logger::warn, ANDROID_LOG_WARN},
      {"error", Logger::error, ANDROID_LOG_ERROR},
  };
  LogCapture capture;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both calls must give the same object: the tag set through one call below is relied on by the
    // next.
    EXPECT_EQ(&c.accessor(), &c.accessor());
    c.accessor().tag = c.name;
    c.accessor() << "x";
    EXPECT_EQ(capture.take(), (std::vector<Record>{{c.priority, c.name, "x"}}));
  }
}

TEST(LoggerTest, NewStreamWritesUnderTagLoggerAndFlushWritesEmptyRecord) {
  LogCapture capture;
  Logger logger(ANDROID_LOG_INFO);
  // Nothing has been inserted yet, and flush still writes a record, with empty text.
  logger.flush();
  logger << "x";
  EXPECT_EQ(capture.take(),
            (std::vector<Record>{{ANDROID_LOG_INFO, "Logger", ""}, {ANDROID_LOG_INFO, "Logger", "x"}}));
}

TEST(LoggerTest, StderrSinkKeepsEachRecordOnOneLine) {
  // The backslash is doubled too, so an escaped newline can't be confused with a backslash
  // followed by an n in the text.
  EXPECT_EQ(hostlog::formatLine({ANDROID_LOG_WARN, "Tag", "two\nlines\t\x01\\"}),
            "W/Tag: two\\nlines\\t\\x01\\\\");
}

}  // namespace
