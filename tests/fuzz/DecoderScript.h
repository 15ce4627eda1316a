// The body of the decoder's fuzz target, an ordinary function so that normal
// tests can replay inputs through it.
//
// An input is an image followed by a script of steps and, in its last byte,
// the script's length. First the image's animation, if it is one, is checked
// against libwebp's own animation decoder frame by frame, through the buffer
// road and the premultiplied rows road, and its frame table against the
// demuxer's, and its frames at a target size for the invariants of scaled
// composing (valid premultiplied pixels, no change where no frame reached,
// seeks as play). Then the steps drive decoders through the registry as the
// Java entry points do: ask for a frame, take one into buffers of varying
// capacity (the canvas, one byte short, a few bytes, none) or into rows,
// take one into either of two retained destinations (checked against the
// full frame of a twin decoder that takes every step too) or touch one,
// seek, choose a target size, hand the image over again, release. An empty
// script walks the frames as an application would, past the end too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pixels/ImageLimits.h"

// The body's decoders take canvases up to 2^22 pixels, and larger ones are
// refused by their own pixel budget, so that each run stays fast.
constexpr ImageLimits kFuzzLimits{uint64_t{1} << 22};

// Runs the input; answers the first difference from libwebp found, in
// words, or "" when there is none.
std::string runDecoderScript(const uint8_t* data, size_t size);

// The size at which the body draws an animation of a width x height canvas,
// chosen by the image's bytes.
struct ChosenTarget {
  uint32_t width;
  uint32_t height;
};
ChosenTarget targetSizeChosenBy(const uint8_t* image, size_t size, uint32_t width, uint32_t height);

// The input that runs `script` (at most 255 steps) over `image`.
std::vector<uint8_t> scriptedInput(const std::vector<uint8_t>& image, const std::vector<uint8_t>& script);
