// Source pixels onto target pixels along one axis of a canvas shown at a
// smaller size. Coordinates are in units of 1/target source pixels, so that a
// source pixel spans `target` units and a target pixel `source` units: every
// boundary is a whole number, and rectangles that meet cover each target
// pixel exactly once in total.
#pragma once

#include <algorithm>
#include <cstdint>
#include <numeric>

struct ScaleAxis {
  uint32_t source;
  uint32_t target;

  // The target pixel in which source pixel `s` begins.
  uint32_t targetOf(uint32_t s) const { return static_cast<uint32_t>(uint64_t{s} * target / source); }
  // The last target pixel that source pixels before `end` reach.
  uint32_t lastTargetBefore(uint32_t end) const {
    return static_cast<uint32_t>((uint64_t{end} * target - 1) / source);
  }
  // The first source pixel that reaches target pixel `t`, and the one after
  // the last.
  uint32_t firstSourceOf(uint32_t t) const { return static_cast<uint32_t>(uint64_t{t} * source / target); }
  uint32_t endSourceOf(uint32_t t) const {
    return static_cast<uint32_t>(((uint64_t{t} + 1) * source + target - 1) / target);
  }
  // How many units of target pixel `t` the source pixels [begin, end) cover.
  uint64_t coverage(uint32_t begin, uint32_t end, uint32_t t) const {
    const uint64_t from = std::max(uint64_t{begin} * target, uint64_t{t} * source);
    const uint64_t to = std::min(uint64_t{end} * target, (uint64_t{t} + 1) * source);
    return to > from ? to - from : 0;
  }
  // Whether the source pixels [begin, end) cover target pixel `t` whole.
  bool covers(uint32_t begin, uint32_t end, uint32_t t) const { return coverage(begin, end, t) == source; }
  // The most source pixels that reach one target pixel: a pixel whose area
  // starts (t * source mod target) / target into a source pixel reaches
  // ceil((source + that offset) / target) of them, and the offset is at most
  // target - gcd(source, target). Blocks kept per target pixel are this big.
  uint32_t widestSpan() const {
    const uint64_t offset = target - std::gcd(source, target);
    return static_cast<uint32_t>((source + offset + target - 1) / target);
  }
};
