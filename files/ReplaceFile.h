// Writing a whole file so that nobody ever sees it half-written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Makes `path` hold exactly `size` bytes from `bytes`, creating it if needed.
// The bytes go to a new file with a short name of its own in the same folder
// first, readable by this user alone until it gets its final permission bits
// (the old file's, or those a new file gets under the process umask), and
// that file replaces the path only once every byte is written and on disk;
// the folder is then synced, so that the replacement survives a power loss.
// Answers no failure on success, or which step failed and why. On any
// failure before the replacement the temporary file is removed and the path
// is left as it was; a failure to sync the folder afterwards is a failure
// too, with the new file already in place.
//
// On Windows the path is UTF-8 and is opened as UTF-16; the new file takes
// its folder's access rights, is flushed to the disk before it is moved
// into place, and the move itself is written through, so the folder needs
// no sync of its own.
//
// Only regular files are replaced. A path that leads to anything else (a
// folder, a FIFO, a device, a socket, a symbolic link to one of them, or a
// loop of links) is refused and left alone. A symbolic link to a regular
// file is written through: the link stays and its target is replaced. A
// dangling link is itself replaced by a regular file.
struct FileWriteFailure {
  enum class Step {
    None,
    NotARegularFile,  // the path leads to something else, or cannot be looked at
    OpenFolder,
    CreateTemporary,
    Write,       // writing, setting the permission bits, or syncing the bytes
    Replace,     // the rename into place
    SyncFolder,  // the new file is in place, its folder not synced
  };
  Step step = Step::None;
  // errno of the step (GetLastError's code on Windows); 0 where the step
  // has none.
  int error = 0;

  bool happened() const { return step != Step::None; }
  // The failure in words: the system's reason, and the step where it helps.
  std::string describe() const;
};

FileWriteFailure replaceFile(const char* path, const uint8_t* bytes, size_t size);
