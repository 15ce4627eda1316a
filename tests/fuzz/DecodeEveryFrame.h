// The body of the decoder's fuzz target, an ordinary function so that normal
// tests can replay inputs through it.
#pragma once

#include <cstddef>
#include <cstdint>

// Hands `size` bytes to a decoder as the Java bridge does and walks its
// frames as an application would, past the end too; a few dozen deliveries
// at most. Canvases over a million pixels are only parsed, not decoded.
void decodeEveryFrame(const uint8_t* data, size_t size);
