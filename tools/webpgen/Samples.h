// The sample images that the project makes for people to try the tool on.
#pragma once

#include <string>
#include <vector>

#include "Fixtures.h"

// A landscape of sky, sun, mountain ridges and a meadow: smooth areas and
// fine detail, as a photo has; the view is shifted `panX` pixels right.
fixtures::Picture landscape(int width, int height, int panX = 0);

// Paints a disc of straight-alpha colour over the picture, anti-aliased.
void disc(fixtures::Picture& picture, double cx, double cy, double radius, uint8_t r, uint8_t g, uint8_t b,
          double alpha);

// The sample animations' frames: a translucent spinner on a transparent
// canvas, 12 frames of 80 ms, and a pulsing disc, 8 frames.
std::vector<fixtures::TimedPicture> spinnerFrames();
std::vector<fixtures::TimedPicture> pulseFrames();

// photo.webp: a lossy still landscape; spinner.webp: a translucent spinner
// on a transparent canvas, 12 frames of 80 ms, loop count 3; pulse.webp: a
// pulsing disc, 8 frames, looping for ever.
void writeSamples(const std::string& dir);
