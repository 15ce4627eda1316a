// The images the benchmark decodes, one per kind of real use, and the frames
// they are made of (which the tests compose at smaller sizes).
#pragma once

#include <string>
#include <vector>

#include "Fixtures.h"

// A sticker on a transparent canvas: a translucent disc that breathes and an
// almost opaque one circling it; every frame changes most of the canvas.
std::vector<fixtures::TimedPicture> stickerFrames(int size, int count);
// A sticker whose only change is a translucent disc moving over a still
// drawing, so that the encoder stores small rectangles.
std::vector<fixtures::TimedPicture> movingDiscFrames(int size, int count);
// A photo-like landscape panned 3 pixels a frame: every pixel changes.
std::vector<fixtures::TimedPicture> panFrames(int width, int height, int count);
// A still landscape with one moving ball: small rectangles on a large canvas.
std::vector<fixtures::TimedPicture> sceneFrames(int width, int height, int count);

// `count` frames of 1 x 1 pixels, 10 ms each.
std::vector<uint8_t> tinyFrameAnimation(int count);
// `count` translucent frames covering a `side` x `side` canvas, blending,
// whose alpha changes from each column to the next: a few KB, and at a
// size just under the canvas's, alpha changes within every target pixel.
std::vector<uint8_t> alphaStripesAnimation(int side, int count);

// sticker-64.webp, sticker-128.webp: translucent stickers, 60 frames, lossy
// with alpha; sticker-512.webp and sticker-512-lossless.webp: a moving
// translucent disc, 48 frames; pan-480x270.webp: a photo panned over 120
// frames; scene-1920x1080.webp: 30 frames in which only a moving ball
// changes, stored as sub-rectangles; lossless-1000x1000.webp: a still with
// alpha; photo-4000x3000.webp: a 12 MP lossy photo-like still;
// frames-N.webp: N frames of 1 x 1 pixels, N 10,000, 50,000, 100,000;
// alpha-stripes-1024.webp: 8 frames of alpha stripes on 1024 x 1024. Existing
// files are kept: they take a while to encode.
void writeWorkloads(const std::string& dir);
