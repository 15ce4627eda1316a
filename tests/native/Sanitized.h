// Whether the tests run under the sanitizers, whose allocator keeps counts
// of its own: tests that read the heap's skip then.
#pragma once

#ifdef TESSARY_SANITIZED
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
