// Writing a whole file so that nobody ever sees it half-written.
#pragma once

#include <cstddef>
#include <cstdint>

// Makes `path` hold exactly `size` bytes from `bytes`, creating it if needed.
// The bytes go to a new file beside it first, which replaces the path only
// once every byte is written and on disk; a symbolic link at the path is
// followed, and an existing file keeps its permission bits. On any failure
// the temporary file is removed, the path is left as it was, and the result
// is false.
bool replaceFile(const char* path, const uint8_t* bytes, size_t size);
