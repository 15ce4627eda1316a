// Writing a file whole, on every system: the bytes land, an old file is
// replaced, names in any script work, what is not a regular file is refused
// and left alone, and nothing temporary stays behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "files/ReplaceFile.h"

namespace {

namespace fs = std::filesystem;

class ReplaceFileTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("tessary-replace-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  static std::vector<uint8_t> contentsOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // The names in the folder.
  std::vector<std::string> listing() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_))
      names.push_back(entry.path().filename().u8string());
    return names;
  }
  // A path of the folder as UTF-8, as the bridge hands paths over.
  std::string utf8(const std::string& name) const { return (dir_ / fs::u8path(name)).u8string(); }

  fs::path dir_;
};

TEST_F(ReplaceFileTest, WritesNewFilesAndReplacesOldOnesWhole) {
  struct Case {
    const char* name;
    size_t size;
  } cases[] = {
      {"out.webp", 1000},
      {"empty.webp", 0},
      {"large.webp", size_t{9} << 20},
      // Latin, Greek, CJK and a character outside the BMP.
      {"\xc3\xb1"
       "and\xc3\xba-\xce\xb5\xce\xb9\xce\xba\xcf\x8c\xce\xbd\xce\xb1-\xe6\x96\x87\xe5\xad\x97-"
       "\xf0\x9f\x96\xbc.webp",
       4321},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes(c.size);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
    const std::string path = utf8(c.name);
    ASSERT_FALSE(replaceFile(path.c_str(), bytes.data(), bytes.size()).happened());
    EXPECT_EQ(contentsOf(fs::u8path(path)), bytes);
    // Again, shorter: the old file is replaced, not overwritten in place.
    bytes.resize(bytes.size() / 2);
    ASSERT_FALSE(replaceFile(path.c_str(), bytes.data(), bytes.size()).happened());
    EXPECT_EQ(contentsOf(fs::u8path(path)), bytes);
  }
  EXPECT_EQ(listing().size(), std::size(cases)) << "a temporary file stayed";
}

TEST_F(ReplaceFileTest, WhatIsNotARegularFileIsRefusedAndLeftAlone) {
  const uint8_t bytes[] = {1, 2, 3};
  fs::create_directory(dir_ / "folder");
  const FileWriteFailure folder = replaceFile(utf8("folder").c_str(), bytes, sizeof bytes);
  EXPECT_EQ(folder.step, FileWriteFailure::Step::NotARegularFile) << folder.describe();
  EXPECT_TRUE(fs::is_directory(dir_ / "folder"));
  const FileWriteFailure nowhere = replaceFile(utf8("missing/out.webp").c_str(), bytes, sizeof bytes);
  EXPECT_TRUE(nowhere.happened());
  EXPECT_FALSE(nowhere.describe().empty());
  EXPECT_EQ(listing(), std::vector<std::string>{"folder"});
}

}  // namespace
