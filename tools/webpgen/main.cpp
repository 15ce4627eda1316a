// Writes WebP images made with libwebp's encoders.
//
//   webpgen fixtures DIR   the images that the JVM tests decode, each with the
//                          raw RGBA frames it must decode to, so that tests on
//                          the Java side compare exact bytes
//   webpgen samples DIR    sample images to try the tool on
//   webpgen workloads DIR  the images the benchmark decodes
//
// Fixtures:
// still.webp          37x23, lossless, varying alpha; still.rgba
// anim-loopN.webp     24x16, 4 frames of 40, 60, 80 and 100 ms, loop count
//                     N in {0, 1, 3}; anim.frame1.rgba .. anim.frame4.rgba
// versions.txt        libwebp's mux, demux and decoder versions, one a line
// translucent.webp    20x14, 4 frames with offsets, disposal and blending and
//                     alpha 0, 1, 127, 128, 254 and 255, loop count 2
// huge-canvas.webp    an animation of two 2x2 frames on a 16383x16383 canvas
// tall-canvas.webp    an animation of one 2x4 frame on a 2x70002 canvas
// large-still.webp    6000x4000 lossy still, a smooth gradient
// large-animation.webp 800x800, 3 translucent lossy frames of 50 ms, endless
// long-animation.webp 256x256, 500 frames: a whole first one, then a small
//                     square moving about, 20 ms each
// gif-NAME.gif        the GIFs that conversion is checked on against gif2webp
// hostile-NAME.gif    GIFs that once found faults (see gifgen::hostileGifs)
#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/mux.h>

#include <cstdio>
#include <exception>
#include <string>

#include "Fixtures.h"
#include "GifWriter.h"
#include "Samples.h"
#include "Workloads.h"

using namespace fixtures;

namespace {

// Every alpha where premultiplying rounds differently, over varying colours.
Picture translucentPattern(int width, int height, int seed) {
  static const uint8_t alphas[] = {0, 1, 127, 128, 254, 255};
  Picture picture = pattern(width, height, seed);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) picture.pixel(x, y)[3] = alphas[(x + 2 * y + seed) % 6];
  }
  return picture;
}

void writeFixtures(const std::string& dir) {
  const Picture still = pattern(37, 23, 1);
  writeFile(dir + "/still.webp", encodeStill(still));
  writeFile(dir + "/still.rgba", still.rgba);

  std::vector<TimedPicture> frames;
  const int durations[] = {40, 60, 80, 100};
  for (int i = 0; i < 4; ++i) {
    frames.push_back({pattern(24, 16, 10 + i), durations[i]});
    writeFile(dir + "/anim.frame" + std::to_string(i + 1) + ".rgba", frames.back().picture.rgba);
  }
  for (int loopCount : {0, 1, 3}) {
    writeFile(dir + "/anim-loop" + std::to_string(loopCount) + ".webp", encodeAnimation(frames, loopCount));
  }
  writeFile(dir + "/translucent.webp", muxAnimation(20, 14,
                                                    {{translucentPattern(12, 10, 1), 0, 0, 40, false, true},
                                                     {translucentPattern(8, 6, 2), 4, 2, 50, true, true},
                                                     {translucentPattern(10, 8, 3), 8, 4, 60, false, false},
                                                     {translucentPattern(6, 6, 4), 12, 6, 70, false, true}},
                                                    2, 0x80402010));
  writeFile(dir + "/huge-canvas.webp",
            muxAnimation(16383, 16383, {{pattern(2, 2, 1)}, {pattern(2, 2, 2)}}, 0));
  writeFile(dir + "/tall-canvas.webp", muxAnimation(2, 70002, {{pattern(2, 4, 1)}}, 0));
  Picture large{6000, 4000, std::vector<uint8_t>(size_t{6000} * 4000 * 4)};
  for (int y = 0; y < large.height; ++y) {
    for (int x = 0; x < large.width; ++x) {
      uint8_t* p = large.pixel(x, y);
      p[0] = static_cast<uint8_t>(x / 24);
      p[1] = static_cast<uint8_t>(y / 16);
      p[2] = 128;
      p[3] = 255;
    }
  }
  writeFile(dir + "/large-still.webp", encodeLossyStill(large, 50));
  writeFile(dir + "/large-animation.webp", encodeLossyAnimation(stickerFrames(800, 3), 0, 60));
  std::vector<MuxFrame> longFrames = {{pattern(256, 256, 1, true), 0, 0, 20}};
  for (int i = 1; i < 500; ++i)
    longFrames.push_back({pattern(16, 16, i, true), (i * 14) % 240, (i * 6) % 240, 20});
  writeFile(dir + "/long-animation.webp", muxAnimation(256, 256, longFrames, 0));
  const std::string versions = std::to_string(WebPGetMuxVersion()) + "\n" +
                               std::to_string(WebPGetDemuxVersion()) + "\n" +
                               std::to_string(WebPGetDecoderVersion()) + "\n";
  writeFile(dir + "/versions.txt", std::vector<uint8_t>(versions.begin(), versions.end()));
  for (const gifgen::NamedGif& gif : gifgen::gifCorpus())
    writeFile(dir + "/gif-" + gif.name + ".gif", gif.bytes);
  for (const gifgen::NamedGif& gif : gifgen::hostileGifs())
    writeFile(dir + "/hostile-" + gif.name + ".gif", gif.bytes);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string what = argc == 3 ? argv[1] : "";
  if (what != "fixtures" && what != "samples" && what != "workloads") {
    std::fprintf(stderr, "usage: webpgen fixtures|samples|workloads DIR\n");
    return 2;
  }
  try {
    if (what == "fixtures") {
      writeFixtures(argv[2]);
    } else if (what == "samples") {
      writeSamples(argv[2]);
    } else {
      writeWorkloads(argv[2]);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
