// What the heap holds, for tests that count a decoder's memory: glibc's
// count, where there is one that tells (not under the sanitizers, whose
// allocator keeps its own, nor on Windows).
#pragma once

#include <cstddef>
#include <optional>

#if defined(__GLIBC__) && !defined(TESSARY_SANITIZED)
#include <malloc.h>
inline std::optional<size_t> heapBytesInUse() { return mallinfo2().uordblks; }
#else
inline std::optional<size_t> heapBytesInUse() { return std::nullopt; }
#endif
