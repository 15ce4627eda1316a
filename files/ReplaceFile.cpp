#include "ReplaceFile.h"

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

namespace {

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

std::string replaceFile(const char* path, const uint8_t* bytes, size_t size) {
  errno = 0;
  const std::optional<Target> target = targetOf(path);
  if (!target) return errno != 0 ? std::strerror(errno) : "not a regular file";
  const std::string folder = folderOf(target->file);
  const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd < 0) return std::strerror(errno);
  std::string temporary;
  const int fd = createTemporaryIn(folder, temporary);
  if (fd < 0) {
    const int error = errno;
    ::close(folderFd);
    return std::strerror(error);
  }

  bool ok = writeAll(fd, bytes, size);
  ok = ok && ::fchmod(fd, target->mode) == 0;
  ok = ok && ::fsync(fd) == 0;
  int error = ok ? 0 : errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && ::rename(temporary.c_str(), target->file.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  std::string reason;
  if (!ok) {
    ::unlink(temporary.c_str());
    reason = std::strerror(error);
  } else if (::fsync(folderFd) != 0) {
    reason = std::string("written, but its folder could not be synced: ") + std::strerror(errno);
  }
  ::close(folderFd);
  return reason;
}
