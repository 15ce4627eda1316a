#include <windows.h>

#include <exception>

#include "log/PerThread.h"

namespace {

// What a slot holds for a thread: the object, and how to destroy it.
struct Held {
  void* object;
  void (*destroy)(void* object);
};

void WINAPI threadEnds(void* held) {
  if (held == nullptr) return;
  Held* mine = static_cast<Held*>(held);
  mine->destroy(mine->object);
  delete mine;
}

}  // namespace

void* per_thread::ofThisThread(Kind& kind) {
  std::call_once(kind.slotMade, [&] { kind.slot = FlsAlloc(threadEnds); });
  if (kind.slot == FLS_OUT_OF_INDEXES) std::terminate();
  if (void* held = FlsGetValue(kind.slot)) return static_cast<Held*>(held)->object;
  Held* mine = new Held{kind.make(), kind.destroy};
  FlsSetValue(kind.slot, mine);
  return mine->object;
}
