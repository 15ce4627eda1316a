/*
 * Keeps the areas that recent deliveries changed in a ring, and merges the ones a destination has
 * missed.
 */
#include "decode/DeliveryHistory.h"

#include <atomic>

namespace {

uint64_t newSeries() {
  static std::atomic<uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace

DeliveryHistory::DeliveryHistory(Area whole) : whole_(whole), series_(newSeries()) {}

void DeliveryHistory::delivered(const Area& changed) {
  ++deliveries_;
  changes_[deliveries_ % kRemembered] = changed;
}

Area DeliveryHistory::changesSince(const Mark& held) const {
  // A gap of exactly 16 still works: the 16 deliveries after the held one fill the ring.
  if (held.series != series_ || held.delivery == 0 || held.delivery > deliveries_ ||
      deliveries_ - held.delivery > kRemembered) {
    return whole_;
  }
  Area changes;
  // Holding 3 of 5 merges areas 4 and 5; holding 5 merges nothing.
  for (uint64_t d = held.delivery + 1; d <= deliveries_; ++d)
    changes = changes.around(changes_[d % kRemembered]);
  return changes;
}
