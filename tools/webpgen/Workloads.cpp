/*
 * Draws repeatable frames from the landscape and disc painters, encodes them and stores one file
 * per workload. Each file's drawing and encoding sit in a function that is called only when its
 * path doesn't exist yet. The animation of tiny frames is the exception in how it is built: its
 * WebP container is put together here byte by byte.
 */
#include "Workloads.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "Fixtures.h"
#include "GifWriter.h"
#include "Samples.h"

using fixtures::Picture;
using fixtures::TimedPicture;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Grain, as a camera sensor adds it, so that no area is perfectly flat.
void addGrain(Picture& picture, int amplitude) {
  // A xorshift generator, whose state must not start at zero or it would stay there. It restarts
  // on each call, so pictures of equal size get the same grain at the same positions.
  uint32_t state = 2463534242u;
  for (size_t i = 0; i < picture.rgba.size(); ++i) {
    if (i % 4 == 3) continue;
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    // With amplitude 3 the remainder is 0 to 6 and the grain -3 to 3. The cast to int comes before
    // the subtraction so that the result can be negative; the clamp below stops 257 from wrapping
    // to 1.
    const int value = picture.rgba[i] + static_cast<int>(state % (2 * amplitude + 1)) - amplitude;
    picture.rgba[i] = static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
  }
}

}  // namespace

std::vector<TimedPicture> stickerFrames(int size, int count) {
  std::vector<TimedPicture> frames;
  for (int frame = 0; frame < count; ++frame) {
    Picture picture = fixtures::filled(size, size, 0);
    const double angle = 2 * kPi * frame / count;
    // Lengths are given for a 64-pixel canvas and scaled by s. The circling disc reaches 20 + 9 =
    // 29 units from the centre, within the 32 available.
    const double s = size / 64.0;
    disc(picture, size / 2.0, size / 2.0, (18 + 6 * std::sin(angle * 2)) * s, 250, 200, 60, 0.55);
    disc(picture, size / 2.0 + 20 * s * std::cos(angle), size / 2.0 + 20 * s * std::sin(angle), 9 * s, 200,
         40, 120, 0.9);
    frames.push_back({picture, 40});
  }
  return frames;
}

std::vector<TimedPicture> movingDiscFrames(int size, int count) {
  Picture drawing = fixtures::filled(size, size, 0);
  const double s = size / 64.0;
  disc(drawing, size * 0.5, size * 0.55, 22 * s, 60, 170, 90, 1.0);
  disc(drawing, size * 0.4, size * 0.45, 5 * s, 250, 250, 250, 1.0);
  disc(drawing, size * 0.6, size * 0.45, 5 * s, 250, 250, 250, 1.0);
  std::vector<TimedPicture> frames;
  for (int frame = 0; frame < count; ++frame) {
    // A fresh copy for each frame, or the earlier translucent discs would remain as a trail.
    Picture picture = drawing;
    const double angle = 2 * kPi * frame / count;
    disc(picture, size * (0.5 + 0.3 * std::cos(angle)), size * (0.5 + 0.3 * std::sin(angle)), 7 * s, 240, 80,
         60, 0.6);
    frames.push_back({picture, 40});
  }
  return frames;
}

std::vector<TimedPicture> panFrames(int width, int height, int count) {
  std::vector<TimedPicture> frames;
  for (int frame = 0; frame < count; ++frame) {
    Picture picture = landscape(width, height, frame * 3);
    addGrain(picture, 3);
    frames.push_back({picture, 33});
  }
  return frames;
}

std::vector<TimedPicture> sceneFrames(int width, int height, int count) {
  Picture background = landscape(width, height);
  // Grain is added once, before the copies are made, so pixels away from the ball are identical in
  // every frame; grain that differed by frame would make the whole canvas change.
  addGrain(background, 2);
  // Both coordinates scale with the width, so the ball's path is laid out for a 16:9 picture.
  const double s = width / 1920.0;
  std::vector<TimedPicture> frames;
  for (int frame = 0; frame < count; ++frame) {
    // The ball crosses 1200 units whatever the count: with 30 frames it moves 40 a frame, from 300
    // to 1460, while its height rises from 700 to 400 at frame 15 and sinks back.
    Picture picture = background;
    disc(picture, (300 + frame * 40 * 30.0 / count) * s, (700 - 300 * std::sin(kPi * frame / count)) * s,
         70 * s, 220, 60, 40, 1.0);
    frames.push_back({picture, 40});
  }
  return frames;
}

namespace {

Picture stillWithAlpha() {
  Picture picture = landscape(1000, 1000);
  for (int y = 0; y < 1000; ++y) {
    // Integer arithmetic takes alpha from 255 at the top left to 255 - 199 = 56 at the bottom
    // right.
    for (int x = 0; x < 1000; ++x) picture.pixel(x, y)[3] = static_cast<uint8_t>(255 - (x + y) * 200 / 2000);
  }
  disc(picture, 500, 500, 200, 40, 90, 200, 0.6);
  return picture;
}

Picture photo() {
  Picture picture = landscape(4000, 3000);
  addGrain(picture, 6);
  return picture;
}

// Only the path's existence is checked, not the content: after a change to a picture or its
// encoding, delete the old file to get a new one.
void writeIfMissing(const std::string& path, const std::function<std::vector<uint8_t>()>& encode) {
  struct stat existing;
  if (::stat(path.c_str(), &existing) == 0) return;
  fixtures::writeFile(path, encode());
}

}  // namespace

std::vector<uint8_t> tinyFrameAnimation(int count) {
  // Written chunk by chunk: libwebp's muxer appends each frame by walking
  // its list, which takes minutes for 100,000 frames.
  const std::vector<uint8_t> still = fixtures::encodeStill(fixtures::pattern(1, 1, 1, true));
  // Drops the 12-byte file header (RIFF, size, WEBP); the chunks after it go inside each frame.
  const std::vector<uint8_t> bitstream(still.begin() + 12, still.end());
  auto le = [](std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
  };
  // The size field leaves out the padding byte that keeps chunks at even offsets: a payload of 5
  // bytes records 5 but takes up 6.
  auto chunk = [&](std::vector<uint8_t>& out, const char* fourCc, const std::vector<uint8_t>& payload) {
    out.insert(out.end(), fourCc, fourCc + 4);
    le(out, static_cast<uint32_t>(payload.size()), 4);
    out.insert(out.end(), payload.begin(), payload.end());
    if (payload.size() % 2 == 1) out.push_back(0);
  };
  std::vector<uint8_t> body = {'W', 'E', 'B', 'P'};
  // 0x02 is the animation flag. Canvas width and height are stored minus one, so the zeros mean 1
  // x 1.
  chunk(body, "VP8X", {0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  chunk(body, "ANIM", {0, 0, 0, 0, 0, 0});
  std::vector<uint8_t> frame(12, 0);  // offsets 0, size 1 x 1
  le(frame, 10, 3);                   // 10 ms
  // Zero flags: blend over the canvas and don't dispose.
  frame.push_back(0);
  frame.insert(frame.end(), bitstream.begin(), bitstream.end());
  for (int i = 0; i < count; ++i) chunk(body, "ANMF", frame);
  std::vector<uint8_t> file;
  // Done last because the size precedes the content; it counts the WEBP tag, which is why body
  // starts with it.
  chunk(file, "RIFF", body);
  return file;
}

std::vector<uint8_t> alphaStripesAnimation(int side, int count) {
  std::vector<fixtures::MuxFrame> frames;
  for (int i = 0; i < count; ++i) {
    fixtures::MuxFrame frame;
    // The multiplier's low byte is zero, so the XOR changes only the colour, even when the product
    // wraps.
    frame.picture = fixtures::filled(side, side, 0x3070B0FFu ^ (static_cast<uint32_t>(i) * 0x1F2E3D00u));
    for (int y = 0; y < side; ++y) {
      // The stripes shift by one column each frame: column 0 is opaque in frame 0 and has alpha 64
      // in frame 1.
      for (int x = 0; x < side; ++x) frame.picture.pixel(x, y)[3] = (x + i) % 2 == 0 ? 255 : 64;
    }
    frame.durationMs = 40;
    frames.push_back(frame);
  }
  return fixtures::muxAnimation(side, side, frames, 0);
}

void writeWorkloads(const std::string& dir) {
  writeIfMissing(dir + "/sticker-64.webp",
                 [] { return fixtures::encodeLossyAnimation(stickerFrames(64, 60), 0, 75); });
  writeIfMissing(dir + "/sticker-128.webp",
                 [] { return fixtures::encodeLossyAnimation(stickerFrames(128, 60), 0, 75); });
  writeIfMissing(dir + "/sticker-512.webp",
                 [] { return fixtures::encodeLossyAnimation(movingDiscFrames(512, 48), 0, 75); });
  writeIfMissing(dir + "/sticker-512-lossless.webp",
                 [] { return fixtures::encodeLosslessAnimation(movingDiscFrames(512, 48), 0); });
  writeIfMissing(dir + "/pan-480x270.webp",
                 [] { return fixtures::encodeLossyAnimation(panFrames(480, 270, 120), 0, 75); });
  // All frames are held uncompressed before encoding starts: 30 of about 8.3 MB each, some 249 MB
  // here.
  writeIfMissing(dir + "/scene-1920x1080.webp",
                 [] { return fixtures::encodeLossyAnimation(sceneFrames(1920, 1080, 30), 0, 75); });
  writeIfMissing(dir + "/anim-480x270.gif", [] { return gifgen::benchmarkGif(480, 270, 100); });
  writeIfMissing(dir + "/lossless-1000x1000.webp", [] { return fixtures::encodeStill(stillWithAlpha()); });
  writeIfMissing(dir + "/photo-4000x3000.webp", [] { return fixtures::encodeLossyStill(photo(), 80); });
  writeIfMissing(dir + "/alpha-stripes-1024.webp", [] { return alphaStripesAnimation(1024, 8); });
  for (int count : {10000, 50000, 100000}) {
    writeIfMissing(dir + "/frames-" + std::to_string(count) + ".webp",
                   [count] { return tinyFrameAnimation(count); });
  }
}
