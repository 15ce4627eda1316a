// What one image may ask of the machine, checked before anything is
// allocated or decoded for it: a few bytes can announce a canvas of
// gigabytes, or thousands of frames that each cost a whole canvas.
//
// - The pixel budget bounds the canvas.
// - The work budget bounds the canvas pixels summed over the frames of one
//   pass (what composing, copying or encoding every frame costs at least) in
//   proportion to the image's bytes: workPerByte for each byte, files under
//   kSmallestCountedBytes counted as that many. Ordinary files ask for a few
//   hundred pixels a byte at most (a 1080p scene of 30 lossy frames: 461);
//   a 56-byte GIF that announces two frames of 8192 x 8192, two million.
// - Converting a GIF composes and encodes every frame, which costs 15 to 75
//   times what decoding costs per pixel: a GIF's bytes buy a
//   kConversionCostShare-th of the work an image's bytes buy.
#pragma once

#include <cstddef>
#include <cstdint>

struct ImageLimits {
  // A 256 MiB RGBA canvas: every phone camera photo fits.
  static constexpr uint64_t kDefaultPixelBudget = uint64_t{1} << 26;
  static constexpr uint64_t kDefaultWorkPerByte = uint64_t{1} << 14;
  static constexpr uint64_t kSmallestCountedBytes = 256;
  static constexpr uint64_t kConversionCostShare = 32;

  uint64_t pixelBudget = kDefaultPixelBudget;
  uint64_t workPerByte = kDefaultWorkPerByte;

  bool withinPixelBudget(uint64_t width, uint64_t height) const { return width * height <= pixelBudget; }

  // The canvas pixels summed over the frames of one pass that an image of
  // `bytes` bytes may ask for.
  uint64_t workFor(uint64_t bytes) const {
    uint64_t work = 0;
    const uint64_t counted = bytes < kSmallestCountedBytes ? kSmallestCountedBytes : bytes;
    return __builtin_mul_overflow(workPerByte, counted, &work) ? UINT64_MAX : work;
  }

  bool withinWorkBudget(uint64_t canvasPixels, uint64_t frames, uint64_t bytes) const {
    uint64_t work = 0;
    return !__builtin_mul_overflow(canvasPixels, frames, &work) && work <= workFor(bytes);
  }

  // The canvas pixels summed over its frames that converting a GIF of
  // `bytes` bytes may ask for.
  uint64_t conversionWorkFor(uint64_t bytes) const { return workFor(bytes) / kConversionCostShare; }

  bool withinConversionBudget(uint64_t canvasPixels, uint64_t frames, uint64_t bytes) const {
    uint64_t work = 0;
    return !__builtin_mul_overflow(canvasPixels, frames, &work) && work <= conversionWorkFor(bytes);
  }

  // The fewest bytes whose budget covers that work: what a file that is
  // still arriving must have brought before the work may begin.
  uint64_t bytesFor(uint64_t canvasPixels, uint64_t frames) const {
    uint64_t work = 0;
    if (__builtin_mul_overflow(canvasPixels, frames, &work)) return UINT64_MAX;
    return workPerByte == 0 ? (work == 0 ? 0 : UINT64_MAX) : work / workPerByte + (work % workPerByte != 0);
  }
};
