#include <gtest/gtest.h>

#include <functional>

#include "LogCapture.h"
#include "Logger.h"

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
    EXPECT_EQ(capture.take(), (std::vector<Record>{{6, "T", c.text}}));
  }
}

TEST(LoggerTest, ChainWritesOneRecordPerPieceUnderTheTagAssignedBefore) {
  LogCapture capture;
  Logger& logger = Logger::warn();
  logger.tag = "Chain";
  logger << "a " << 1 << ' ' << 2u << " b\n";
  EXPECT_EQ(capture.take(), (std::vector<Record>{{5, "Chain", "a "},
                                                 {5, "Chain", "1"},
                                                 {5, "Chain", " "},
                                                 {5, "Chain", "2"},
                                                 {5, "Chain", " b\n"}}));

  logger << "later";
  EXPECT_EQ(capture.take(), (std::vector<Record>{{5, "Chain", "later"}}));
}

TEST(LoggerTest, AccessorsGiveOneStreamPerPriority) {
  struct Case {
    const char* name;
    Logger& (*accessor)();
    int priority;
  } cases[] = {
      {"verbose", Logger::verbose, 2}, {"debug", Logger::debug, 3}, {"info", Logger::info, 4},
      {"warn", Logger::warn, 5},       {"error", Logger::error, 6},
  };
  LogCapture capture;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(&c.accessor(), &c.accessor());
    c.accessor().tag = c.name;
    c.accessor() << "x";
    EXPECT_EQ(capture.take(), (std::vector<Record>{{c.priority, c.name, "x"}}));
  }
}

TEST(LoggerTest, NewStreamWritesUnderTagLoggerAndFlushWritesEmptyRecord) {
  LogCapture capture;
  Logger logger(4);
  logger.flush();
  logger << "x";
  EXPECT_EQ(capture.take(), (std::vector<Record>{{4, "Logger", ""}, {4, "Logger", "x"}}));
}

TEST(LoggerTest, StderrSinkKeepsEachRecordOnOneLine) {
  EXPECT_EQ(hostlog::formatLine({5, "Tag", "two\nlines\t\x01\\"}), "W/Tag: two\\nlines\\t\\x01\\\\");
}

}  // namespace
