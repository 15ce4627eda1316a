// The one way every entry point crosses into the library.
//
// An entry point is noexcept and runs its work through guarded():
// - its log records are held until the work is done (Logger::RecordsAtReturn);
// - no C++ exception leaves it: running out of memory anywhere below
//   (std::bad_alloc, or std::length_error for a size no allocation can take)
//   is caught here and handled one way per road. The throwing roads raise
//   OutOfMemoryError (unless the VM has an exception pending already); the
//   quiet roads, whose callers learn of failures only from the log, write
//   the error record "out of memory". Either way the entry
//   point answers its type's empty value: 0, null, false.
//
// Rooms below report running out of memory as a kind of their results (a
// decoder refused for it, an encode that failed for it) where they can say
// so; what they cannot catch themselves ends here.
#pragma once

#include <jni.h>

#include <new>
#include <stdexcept>
#include <type_traits>

#include "log/Logger.h"

enum class Road { Quiet, Throwing };

// Says, as `road` does, that the work ran out of memory.
void reportOutOfMemory(JNIEnv* env, Road road);

template <typename Work>
auto guarded(JNIEnv* env, Road road, Work&& work) noexcept -> decltype(work()) {
  using Result = decltype(work());
  const Logger::RecordsAtReturn records;
  try {
    return work();
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  reportOutOfMemory(env, road);
  if constexpr (!std::is_void_v<Result>) return Result{};
}
