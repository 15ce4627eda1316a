// What each of a decoder's recent deliveries changed, so that a destination
// that kept an earlier delivery's pixels takes only what changed since.
//
// A destination names what it holds by a mark: the series (one per decoder
// and shown size, never reused in the process) and the delivery within it.
// A destination that holds a delivery of another series, or one too old for
// the history, is not known to hold anything useful and takes the whole
// frame.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "pixels/Area.h"

class DeliveryHistory {
 public:
  struct Mark {
    uint64_t series = 0;  // 0: nothing that any decoder delivered
    uint64_t delivery = 0;
  };

  // Deliveries of the frame size `whole`, none made yet, in a new series.
  explicit DeliveryHistory(Area whole = {});

  // A delivery was made that changed `changed` since the one before.
  void delivered(const Area& changed);

  // What a destination that holds `held` must take to hold the latest
  // delivery: empty when it holds it already, the whole frame when its
  // pixels are not known.
  Area changesSince(const Mark& held) const;

  // The mark of the latest delivery.
  Mark latest() const { return {series_, deliveries_}; }

 private:
  // How far back a destination is still known: double and triple buffering
  // and a few frames more.
  static constexpr size_t kRemembered = 16;

  Area whole_;
  uint64_t series_;
  uint64_t deliveries_ = 0;
  // What delivery d changed, at d % kRemembered.
  std::array<Area, kRemembered> changes_{};
};
