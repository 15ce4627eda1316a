// The sample images that the project makes for people to try the tool on.
#pragma once

#include <string>

// photo.webp: a lossy still landscape; spinner.webp: a translucent spinner
// on a transparent canvas, 12 frames of 80 ms, loop count 3; pulse.webp: a
// pulsing disc, 8 frames, looping for ever.
void writeSamples(const std::string& dir);
