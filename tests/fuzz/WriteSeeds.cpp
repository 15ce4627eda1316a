// Writes the fuzz targets' seed inputs: for the decoder, the test images and
// a few like real ones, each with an empty script (walk every frame) and
// with a script that tries every kind of step; for GIF conversion, the GIF
// corpus and the GIFs that once found faults.
//
//   tessary_fuzz_seeds DECODER_DIR GIF_DIR
#include <cstdio>
#include <string>
#include <vector>

#include "DecoderScript.h"
#include "Fixtures.h"
#include "GifWriter.h"
#include "Workloads.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: tessary_fuzz_seeds DECODER_DIR GIF_DIR\n");
    return 2;
  }
  using namespace fixtures;
  std::vector<TimedPicture> frames;
  for (int i = 0; i < 3; ++i) frames.push_back({pattern(20, 14, i), 30 + 10 * i});
  const std::vector<MuxFrame> offsetFrames = {
      {pattern(8, 6, 1, true), 0, 0, 40, true, false},
      {pattern(4, 4, 2), 4, 2, 40, false, true},
  };
  const struct {
    const char* name;
    std::vector<uint8_t> image;
  } images[] = {
      {"lossless-still", encodeStill(pattern(19, 11, 1))},
      {"lossy-still-alpha", encodeLossyStill(pattern(32, 24, 2), 70)},
      {"animation", encodeAnimation(frames, 2)},
      {"animation-offsets", muxAnimation(12, 8, offsetFrames, 0)},
      // Real encoders' output, tens of kilobytes: lossy frames with alpha
      // chunks, sub-rectangles, every disposal and blending they choose.
      {"lossy-sticker", encodeLossyAnimation(stickerFrames(64, 12), 0, 75)},
      {"lossless-moving-disc", encodeLosslessAnimation(movingDiscFrames(96, 12), 0)},
      {"lossy-scene", encodeLossyAnimation(sceneFrames(160, 90, 6), 0, 75)},
  };
  std::vector<uint8_t> everyStep;
  for (uint8_t step = 0; step < 64; ++step) everyStep.push_back(step);
  for (const auto& image : images) {
    writeFile(std::string(argv[1]) + "/" + image.name + ".walk", scriptedInput(image.image, {}));
    writeFile(std::string(argv[1]) + "/" + image.name + ".steps", scriptedInput(image.image, everyStep));
  }
  for (const auto& corpus : {gifgen::gifCorpus(), gifgen::hostileGifs()}) {
    for (const gifgen::NamedGif& gif : corpus)
      writeFile(std::string(argv[2]) + "/" + gif.name + ".gif", gif.bytes);
  }
  return 0;
}
