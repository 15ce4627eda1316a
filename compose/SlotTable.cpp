#include "compose/SlotTable.h"

void SlotTable::clear() {
  entries_.clear();
  entries_.shrink_to_fit();
  count_ = 0;
  shift_ = 64;
}

size_t SlotTable::indexOf(uint64_t key) const {
  const size_t mask = entries_.size() - 1;
  size_t index = home(key);
  while (entries_[index].key != key) index = (index + 1) & mask;
  return index;
}

void SlotTable::insert(uint64_t key, uint32_t slot) {
  // At most three quarters full: probes stay a few entries long, and the
  // table, which a decoder holds between frames, no larger than it must be.
  if ((count_ + 1) * 4 > entries_.size() * 3) grow();
  const size_t mask = entries_.size() - 1;
  size_t index = home(key);
  while (entries_[index].key != kEmpty) index = (index + 1) & mask;
  entries_[index] = {key, slot};
  ++count_;
}

uint32_t SlotTable::erase(uint64_t key) {
  const size_t mask = entries_.size() - 1;
  size_t hole = indexOf(key);
  const uint32_t slot = entries_[hole].slot;
  // Entries after the hole that could not sit at their home move back into
  // it, so that no probe ever stops early at an empty entry.
  for (size_t next = (hole + 1) & mask; entries_[next].key != kEmpty; next = (next + 1) & mask) {
    const size_t wanted = home(entries_[next].key);
    const bool canMove = hole <= next ? (wanted <= hole || wanted > next) : (wanted <= hole && wanted > next);
    if (canMove) {
      entries_[hole] = entries_[next];
      hole = next;
    }
  }
  entries_[hole] = Entry{};
  --count_;
  return slot;
}

void SlotTable::grow() {
  std::vector<Entry> old = std::move(entries_);
  const size_t capacity = old.empty() ? 64 : old.size() * 2;
  entries_.assign(capacity, Entry{});
  shift_ = 64;
  for (size_t bits = capacity; bits > 1; bits >>= 1) --shift_;
  count_ = 0;
  for (const Entry& entry : old) {
    if (entry.key != kEmpty) insert(entry.key, entry.slot);
  }
}
