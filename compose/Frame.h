// One frame of an animation as a canvas draws it: where its bitstream lies,
// its rectangle on the canvas, how it blends and is disposed, when it ends,
// and whether composing may start at it. The container walk (see
// decode/AnimationFrames) makes these; the compositors draw them.
#pragma once

#include <cstddef>
#include <cstdint>

struct Frame {
  // The rectangle on the canvas; the size is the bitstream's own.
  uint32_t x = 0;
  uint32_t y = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t durationMs = 0;
  // End time within the pass: the sum of the durations so far, held at
  // INT32_MAX instead of wrapping.
  int32_t endTimeMs = 0;
  // The bitstream (alpha chunk and image chunk) within the image's bytes.
  const uint8_t* bytes = nullptr;
  size_t size = 0;
  bool hasAlpha = false;
  // A VP8 image: it decodes into planes of luma and chroma.
  bool lossy = false;
  bool disposeToBackground = false;
  bool blend = false;
  // The frame starts from a transparent canvas: it is the first, or covers
  // the canvas and replaces it, or follows a frame whose disposal left the
  // canvas transparent. libwebp's animation decoder composes such frames
  // without blending, and random access starts at them.
  bool keyFrame = false;

  bool operator==(const Frame& other) const {
    return x == other.x && y == other.y && width == other.width && height == other.height &&
           durationMs == other.durationMs && endTimeMs == other.endTimeMs && bytes == other.bytes &&
           size == other.size && hasAlpha == other.hasAlpha && lossy == other.lossy &&
           disposeToBackground == other.disposeToBackground && blend == other.blend &&
           keyFrame == other.keyFrame;
  }
};
