// The images the benchmark decodes, one per kind of real use.
#pragma once

#include <string>

// sticker-64.webp, sticker-128.webp: translucent stickers, 60 frames, lossy
// with alpha; pan-480x270.webp: a photo panned over 120 frames;
// scene-1920x1080.webp: 30 frames in which only a moving ball changes, stored
// as sub-rectangles; lossless-1000x1000.webp: a still with alpha;
// photo-4000x3000.webp: a 12 MP lossy photo-like still. Existing files are
// kept: they take a while to encode.
void writeWorkloads(const std::string& dir);
