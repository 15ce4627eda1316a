// POSIX: open, write, sync, rename, and the folder synced.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "files/ReplaceFile.h"

namespace {

// A file descriptor, closed when the holder goes.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }

  int get() const { return fd_; }
  // Closes it now, answering whether that went well.
  bool close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

bool writeAll(int fd, const uint8_t* bytes, size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, bytes, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

// Writes the file's data through to the disk: macOS's fsync stops at the
// drive's cache, its F_FULLFSYNC does not.
int syncToDisk(int fd) {
#ifdef F_FULLFSYNC
  if (::fcntl(fd, F_FULLFSYNC) == 0) return 0;
#endif
  return ::fsync(fd);
}

// The permission bits a file created now would get: 0666 under the process
// umask, read from /proc because umask() can only be read by changing it,
// which would race with other threads creating files. Private when the umask
// cannot be read.
mode_t newFileMode() {
  mode_t mask = 077;
  if (FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned int value = 0;
    while (std::fgets(line, sizeof line, status) != nullptr) {
      if (std::sscanf(line, "Umask: %o", &value) == 1) {
        mask = static_cast<mode_t>(value);
        break;
      }
    }
    std::fclose(status);
  }
  return 0666 & ~mask;
}

// Where writing through `path` goes and the permission bits the new file
// gets; empty when `path` leads to something other than a regular file or
// to nothing that can be created.
struct Target {
  std::string file;
  mode_t mode;
};

std::optional<Target> targetOf(const char* path) {
  struct stat entry;
  if (::lstat(path, &entry) != 0) {
    if (errno == ENOENT) return Target{path, newFileMode()};
    return std::nullopt;
  }
  if (S_ISREG(entry.st_mode)) return Target{path, static_cast<mode_t>(entry.st_mode & 07777)};
  if (!S_ISLNK(entry.st_mode)) return std::nullopt;
  struct stat pointed;
  if (::stat(path, &pointed) != 0) {
    // A dangling link is replaced; a loop, or a target that cannot be
    // looked at, is refused.
    if (errno == ENOENT) return Target{path, newFileMode()};
    return std::nullopt;
  }
  if (!S_ISREG(pointed.st_mode)) return std::nullopt;
  char resolved[PATH_MAX];
  if (::realpath(path, resolved) == nullptr) return std::nullopt;
  return Target{resolved, static_cast<mode_t>(pointed.st_mode & 07777)};
}

std::string folderOf(const std::string& file) {
  const size_t slash = file.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : file.substr(0, slash);
}

// Creates a new, empty file in `folder` that only this user can read. Its
// name stays short whatever the target's length, so it fits where the target
// fits.
int createTemporaryIn(const std::string& folder, std::string& temporary) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary = folder + "/.tessary-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

std::string FileWriteFailure::describe() const {
  switch (step) {
    case Step::None:
      return "";
    case Step::NotARegularFile:
      return error != 0 ? std::strerror(error) : "not a regular file";
    case Step::SyncFolder:
      return std::string("written, but its folder could not be synced: ") + std::strerror(error);
    default:
      return std::strerror(error);
  }
}

FileWriteFailure replaceFile(const char* path, const uint8_t* bytes, size_t size) {
  using Step = FileWriteFailure::Step;
  errno = 0;
  const std::optional<Target> target = targetOf(path);
  if (!target) return {Step::NotARegularFile, errno};
  const std::string folder = folderOf(target->file);
  const FileDescriptor folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folderFd.get() < 0) return {Step::OpenFolder, errno};
  std::string temporary;
  FileDescriptor fd(createTemporaryIn(folder, temporary));
  if (fd.get() < 0) return {Step::CreateTemporary, errno};

  FileWriteFailure failure;
  if (!writeAll(fd.get(), bytes, size) || ::fchmod(fd.get(), target->mode) != 0 ||
      syncToDisk(fd.get()) != 0) {
    failure = {Step::Write, errno};
  }
  if (!fd.close() && !failure.happened()) failure = {Step::Write, errno};
  if (!failure.happened() && ::rename(temporary.c_str(), target->file.c_str()) != 0) {
    failure = {Step::Replace, errno};
  }
  if (failure.happened()) {
    ::unlink(temporary.c_str());
    return failure;
  }
  if (::fsync(folderFd.get()) != 0) return {Step::SyncFolder, errno};
  return {};
}
