// Animations that the native tests compose: fixtures like real ones, and
// random ones with every combination of offsets, disposal, blending and
// alpha.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "Fixtures.h"

struct NamedAnimation {
  std::string name;
  std::vector<uint8_t> bytes;
};

// Every alpha where premultiplying rounds differently, over varying colours.
fixtures::Picture translucentPattern(int width, int height, int seed);

// Lossless and lossy animations like real ones: full frames, offsets with
// every disposal and blending, the samples, stickers, a scene, a pan.
const std::vector<NamedAnimation>& namedAnimations();

// An animation of 2 to 7 frames on a small canvas: full or partial frames at
// even offsets, any disposal and blending, opaque, holed, translucent or
// lossy pixels.
NamedAnimation randomAnimation(std::mt19937& random);

// 300 of them, the same every run.
const std::vector<NamedAnimation>& randomAnimations();

// Cut points that hand a file of `size` bytes over one byte at a time.
std::vector<size_t> everyByte(size_t size);
