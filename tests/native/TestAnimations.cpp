/*
 * Builds encoded animations for tests to decode, each paired with a descriptive name. One list is
 * written out by hand and the other is drawn from a seeded generator; both are built on the first
 * call and then handed out by reference. Pictures come from the fixtures, some with their alpha
 * rewritten here, and go on to an encoder or muxer.
 */
#include "TestAnimations.h"

#include "Samples.h"
#include "Workloads.h"

fixtures::Picture translucentPattern(int width, int height, int seed) {
  static const uint8_t alphas[] = {0, 1, 127, 128, 254, 255};
  fixtures::Picture picture = fixtures::pattern(width, height, seed);
  for (int y = 0; y < height; ++y) {
    // The alpha shifts by two steps from one row to the next: with seed 1, pixel (3, 1) gives (3 +
    // 2 + 1) % 6 = 0 and becomes fully transparent. The seed must not be negative, or the index
    // could be.
    for (int x = 0; x < width; ++x) picture.pixel(x, y)[3] = alphas[(x + 2 * y + seed) % 6];
  }
  return picture;
}

const std::vector<NamedAnimation>& namedAnimations() {
  static const std::vector<NamedAnimation> animations = [] {
    std::vector<fixtures::TimedPicture> fullFrames;
    for (int i = 0; i < 4; ++i) fullFrames.push_back({fixtures::pattern(24, 16, 10 + i), 40 + 20 * i});
    // After the duration come disposal, then blending. Rectangles must stay within the 20 x 14
    // canvas passed below: the last ends at 12 + 6 = 18 and 6 + 6 = 12.
    const std::vector<fixtures::MuxFrame> offsets = {{translucentPattern(12, 10, 1), 0, 0, 40, false, true},
                                                     {translucentPattern(8, 6, 2), 4, 2, 50, true, true},
                                                     {translucentPattern(10, 8, 3), 8, 4, 60, false, false},
                                                     {translucentPattern(6, 6, 4), 12, 6, 70, false, true}};
    return std::vector<NamedAnimation>{
        {"full lossless frames", fixtures::encodeAnimation(fullFrames, 0)},
        {"offsets, disposal, blending, every alpha", fixtures::muxAnimation(20, 14, offsets, 2, 0x80402010)},
        {"spinner", fixtures::encodeAnimation(spinnerFrames(), 3)},
        {"pulse", fixtures::encodeAnimation(pulseFrames(), 0)},
        {"lossy translucent sticker", fixtures::encodeLossyAnimation(stickerFrames(64, 12), 0, 75)},
        {"lossy moving disc", fixtures::encodeLossyAnimation(movingDiscFrames(96, 12), 0, 75)},
        {"lossless moving disc", fixtures::encodeLosslessAnimation(movingDiscFrames(96, 12), 0)},
        {"lossy scene in sub-rectangles", fixtures::encodeLossyAnimation(sceneFrames(320, 180, 8), 0, 75)},
        {"lossy pan", fixtures::encodeLossyAnimation(panFrames(96, 54, 6), 0, 75)},
    };
  }();
  return animations;
}

NamedAnimation randomAnimation(std::mt19937& random) {
  const int width = 2 + static_cast<int>(random() % 20);
  const int height = 2 + static_cast<int>(random() % 14);
  const int frameCount = 2 + static_cast<int>(random() % 6);
  std::vector<fixtures::MuxFrame> frames;
  std::string name = std::to_string(width) + "x" + std::to_string(height) + ":";
  for (int i = 0; i < frameCount; ++i) {
    fixtures::MuxFrame frame;
    const bool full = random() % 3 == 0;
    // WebP stores frame offsets halved, so they must be even. Width 5 allows 0, 2 or 4, and at 4
    // the frame width is 1 + random() % 1 = 1, so a frame is never empty and never leaves the
    // canvas.
    frame.x = full ? 0 : 2 * static_cast<int>(random() % ((width + 1) / 2));
    frame.y = full ? 0 : 2 * static_cast<int>(random() % ((height + 1) / 2));
    const int frameWidth = full ? width : 1 + static_cast<int>(random() % (width - frame.x));
    const int frameHeight = full ? height : 1 + static_cast<int>(random() % (height - frame.y));
    const int seed = static_cast<int>(random() % 1000);
    const int kind = static_cast<int>(random() % 4);
    frame.picture = kind == 0 ? fixtures::pattern(frameWidth, frameHeight, seed, true)
                              : translucentPattern(frameWidth, frameHeight, seed);
    if (kind == 1) {
      // Kind 1 keeps only holes and solid pixels: alphas 0, 1 and 127 become 0, while 128, 254 and
      // 255 become 255.
      for (size_t p = 3; p < frame.picture.rgba.size(); p += 4) {
        frame.picture.rgba[p] = frame.picture.rgba[p] < 128 ? 0 : 255;
      }
    }
    frame.lossy = kind == 3;
    frame.durationMs = static_cast<int>(random() % 100);
    frame.disposeToBackground = random() % 2 == 0;
    frame.blend = random() % 2 == 0;
    // The name gives the layout but not the seed or duration, and kinds 1 and 2 both read "alpha".
    name += " " + std::to_string(frame.x) + "," + std::to_string(frame.y) + " " + std::to_string(frameWidth) +
            "x" + std::to_string(frameHeight) +
            (frame.lossy ? " lossy"
             : kind == 0 ? " opaque"
                         : " alpha") +
            (frame.disposeToBackground ? " dispose" : "") + (frame.blend ? " blend" : "") + ";";
    frames.push_back(frame);
  }
  return {name, fixtures::muxAnimation(width, height, frames, static_cast<int>(random() % 3),
                                       static_cast<uint32_t>(random()))};
}

const std::vector<NamedAnimation>& randomAnimations() {
  static const std::vector<NamedAnimation> animations = [] {
    // One generator runs through the whole list, so an added or dropped draw changes the
    // animations after it.
    std::mt19937 random(20261215);
    std::vector<NamedAnimation> all;
    for (int i = 0; i < 300; ++i) all.push_back(randomAnimation(random));
    return all;
  }();
  return animations;
}

std::vector<size_t> everyByte(size_t size) {
  std::vector<size_t> cuts;
  // Size 4 gives 1, 2, 3; sizes 0 and 1 give no cuts.
  for (size_t i = 1; i < size; ++i) cuts.push_back(i);
  return cuts;
}
