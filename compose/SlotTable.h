// Slot numbers by key, for a few thousand keys that come and go every
// frame: open addressing with linear probing in one array, so that finding,
// adding and removing a key allocate nothing and touch a cache line or two.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class SlotTable {
 public:
  bool empty() const { return count_ == 0; }
  size_t size() const { return count_; }
  void clear();

  // The slot of `key`, which must be in the table.
  uint32_t at(uint64_t key) const { return entries_[indexOf(key)].slot; }
  // Adds `key`, which must not be in the table, with `slot`.
  void insert(uint64_t key, uint32_t slot);
  // Removes `key`, which must be in the table, and answers its slot.
  uint32_t erase(uint64_t key);

  // What the table may take per key: at a quarter full, just grown, four
  // entries.
  static constexpr size_t kBytesPerKey = 4 * 16;

 private:
  static constexpr uint64_t kEmpty = ~uint64_t{0};
  struct Entry {
    uint64_t key = kEmpty;
    uint32_t slot = 0;
  };
  static_assert(sizeof(Entry) == 16, "kBytesPerKey counts 16 bytes an entry");

  size_t home(uint64_t key) const { return static_cast<size_t>((key * 0x9E3779B97F4A7C15u) >> shift_); }
  size_t indexOf(uint64_t key) const;
  void grow();

  std::vector<Entry> entries_;
  size_t count_ = 0;
  // 64 less log2 of the capacity, so that the hash's top bits pick the home.
  unsigned shift_ = 64;
};
