// POSIX: the temporary file that encode writes is private from its creation
// until every byte is in it, and gets its final mode before it replaces the
// path: a watcher looks at it while large files are written.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "files/ReplaceFile.h"

namespace {

class ReplaceFileModeTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tessary-replace-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    ::unlink((dir_ + "/out.webp").c_str());
    ::rmdir(dir_.c_str());
  }
  std::string dir_;
};

TEST_F(ReplaceFileModeTest, TheTemporaryFileIsPrivateUntilItIsInPlace) {
  const std::vector<uint8_t> bytes(size_t{48} << 20, 0x5A);
  const std::string out = dir_ + "/out.webp";
  std::atomic<bool> writing{true};
  // Modes of the temporary file seen while bytes were still missing, and
  // how many, for the writing thread to read.
  std::vector<mode_t> seen;
  std::atomic<size_t> caught{0};
  std::thread watcher([&] {
    while (writing.load()) {
      DIR* folder = ::opendir(dir_.c_str());
      if (folder == nullptr) continue;
      while (dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        struct stat status;
        if (name.rfind(".tessary-", 0) == 0 && ::lstat((dir_ + "/" + name).c_str(), &status) == 0 &&
            static_cast<size_t>(status.st_size) < bytes.size()) {
          seen.push_back(status.st_mode & 07777);
          ++caught;
        }
      }
      ::closedir(folder);
    }
  });
  // A few rounds, until the watcher has caught the file being written.
  for (int round = 0; round < 20 && caught.load() < 3; ++round) {
    ASSERT_FALSE(replaceFile(out.c_str(), bytes.data(), bytes.size()).happened());
  }
  writing = false;
  watcher.join();

  ASSERT_FALSE(seen.empty()) << "the watcher never saw the temporary file";
  for (mode_t mode : seen) EXPECT_EQ(mode, 0600u);
  struct stat final;
  ASSERT_EQ(::stat(out.c_str(), &final), 0);
  const mode_t mask = ::umask(022);
  ::umask(mask);
  EXPECT_EQ(final.st_mode & 07777, 0666u & ~mask);
}

}  // namespace
