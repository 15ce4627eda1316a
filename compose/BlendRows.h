// Alpha-blending a frame's row over the canvas, with the integer formula of
// libwebp's animation decoder, so that every byte comes out as libwebp's.
#pragma once

#include <cstdint>

// Blends `count` straight-alpha RGBA pixels of `frame` over those at
// `canvas`, in place: an opaque pixel replaces the canvas pixel, a
// transparent one leaves it, any other is blended "over".
void blendRowOver(const uint8_t* frame, uint8_t* canvas, uint32_t count);

// One pixel of the same, written plainly: the reference for the row code.
void blendPixelOver(const uint8_t* frame, uint8_t* canvas);
