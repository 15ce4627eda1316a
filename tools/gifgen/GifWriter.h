// GIF files with known pixels, written by giflib's own encoder, for tests
// and benchmarks of GIF conversion: every feature that composing frames
// must get right can be asked for, and wrong values too (frames outside the
// screen, indexes past the palette).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace gifgen {

using Rgb = std::array<uint8_t, 3>;

struct GifFrame {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  // Palette indexes, width * height, rows top to bottom.
  std::vector<uint8_t> indexes;
  // The graphic control extension; none when absent.
  struct Control {
    int delayCs = 0;  // hundredths of a second
    int dispose = 0;  // 0 unspecified, 1 keep, 2 background, 3 previous
    int transparentIndex = -1;
  };
  std::optional<Control> control = Control{};
  bool interlace = false;
  // A palette of its own (a power of two of colours); none uses the screen's.
  std::vector<Rgb> localPalette;
};

struct GifSpec {
  int width = 0;
  int height = 0;
  int backgroundIndex = 0;
  // The screen's palette (a power of two of colours); may be empty.
  std::vector<Rgb> globalPalette;
  // The NETSCAPE2.0 looping extension's count; none writes none.
  std::optional<int> loopCount;
  // Application extensions before the first frame; empty writes none.
  std::vector<uint8_t> icc;
  std::string xmp;
  // A comment extension before the first frame; empty writes none.
  std::string comment;
  std::vector<GifFrame> frames;
};

// The GIF file's bytes.
std::vector<uint8_t> writeGif(const GifSpec& spec);

// A palette of `count` distinct colours.
std::vector<Rgb> rampPalette(int count, int seed);

// A frame of a pattern of indexes below `colours`, changing with `seed`.
GifFrame patternFrame(int x, int y, int width, int height, int colours, int seed);

struct NamedGif {
  std::string name;
  std::vector<uint8_t> bytes;
};

// Small GIFs that cover what conversion must get right: every disposal,
// transparency, local and global palettes, interlace, frames smaller than
// the screen and reaching past it, zero delays, loop counts with and
// without the looping extension, a single frame, metadata.
std::vector<NamedGif> gifCorpus();

// GIFs that found faults or cost too much once: one-pixel frames on large
// screens, a single frame wider than a still can be, frames that change
// nothing. What each must give is the tests' to say.
std::vector<NamedGif> hostileGifs();

// An animation of `frames` frames of width x height: a moving scene in 256
// colours with a local palette every few frames, as GIFs made from video
// are; the benchmark's workload.
std::vector<uint8_t> benchmarkGif(int width, int height, int frames);

}  // namespace gifgen
