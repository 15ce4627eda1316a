// One object of a type per thread: made at the thread's first use, and
// destroyed when the thread ends.
//
// Where thread_local destructors work, it is a thread_local. mingw-w64's
// emulated TLS gives a thread's storage back before that thread's
// thread_local destructors run, so they would destroy freed memory; there
// the object lives on the heap, and a fiber-local storage slot, whose
// callback Windows runs as the thread ends, destroys it. A thread_local of a
// type without a destructor (an int, a pointer) is safe everywhere.
#pragma once

#ifdef _WIN32
#include <mutex>

namespace per_thread {

// A kind of per-thread object: how to make and destroy it, and its slot.
struct Kind {
  void* (*make)();
  void (*destroy)(void* object);
  std::once_flag slotMade;
  unsigned long slot;
};

// This thread's object of `kind`, made now if it has none.
void* ofThisThread(Kind& kind);

}  // namespace per_thread

template <typename T>
T& perThread() {
  static per_thread::Kind kind{
      []() -> void* { return new T(); }, [](void* object) { delete static_cast<T*>(object); }, {}, 0};
  thread_local T* mine = nullptr;
  if (mine == nullptr) mine = static_cast<T*>(per_thread::ofThisThread(kind));
  return *mine;
}
#else
template <typename T>
T& perThread() {
  thread_local T mine;
  return mine;
}
#endif
