// Writing a whole file so that nobody ever sees it half-written.
#pragma once

#include <cstddef>
#include <cstdint>

// Makes `path` hold exactly `size` bytes from `bytes`, creating it if needed.
// The bytes go to a new file with a short name of its own in the same folder
// first, which replaces the path only once every byte is written and on
// disk; the folder is then synced, so that the replacement survives a power
// loss. On any failure before the replacement the temporary file is removed,
// the path is left as it was, and the result is false; a failure to sync the
// folder afterwards also gives false, with the new file already in place.
//
// A symbolic link to an existing file is written through: the link stays and
// its target is replaced, keeping the target's permission bits. A dangling
// link is itself replaced by a regular file, and so is anything at the path
// that a new file can be renamed over.
bool replaceFile(const char* path, const uint8_t* bytes, size_t size);
