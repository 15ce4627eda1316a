// Where a frame's alpha is not one value within a target pixel: the pixels
// that a canvas composed at a smaller size keeps at full size (see
// SplitPixels).
//
// Alpha values lie `step` bytes apart: 1 in an alpha plane, 4 in RGBA rows
// (pointing at the first pixel's alpha).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The least and greatest of each of `count` columns of alpha values over
// `rows` rows, `rowStride` bytes apart, into `low` and `high`.
void alphaRangeOfRows(const uint8_t* alpha, size_t step, size_t rowStride, uint32_t rows, size_t count,
                      uint8_t* low, uint8_t* high);

// Over such ranges of `count` columns, the first i from `from` on where
// alpha changes: within column i (its low is not its high) or from column i
// to the next (their lows differ); `count` when there is none.
size_t nextAlphaChange(const uint8_t* low, const uint8_t* high, size_t from, size_t count);

// The forms of both that this processor can run, the plain one first and
// the one used last, so that tests can check each against the plain one.
struct AlphaRange {
  const char* name;
  void (*ofRows)(const uint8_t* alpha, size_t step, size_t rowStride, uint32_t rows, size_t count,
                 uint8_t* low, uint8_t* high);
  size_t (*nextChange)(const uint8_t* low, const uint8_t* high, size_t from, size_t count);
};
std::vector<AlphaRange> alphaRangeVariants();
