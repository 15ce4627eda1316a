// Damaged images must never make the decoder read or write out of bounds,
// crash or leak: every truncation and a fixed set of random byte changes of
// valid still and animated images, with random step scripts, go through the
// fuzz target's body.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "DecoderScript.h"
#include "Fixtures.h"
#include "QuietLogTest.h"
#include "Workloads.h"
#include "compose/ScaledCompositor.h"

namespace {

struct Seed {
  const char* name;
  std::vector<uint8_t> bytes;
};

std::vector<Seed> seeds() {
  using fixtures::MuxFrame;
  std::vector<fixtures::TimedPicture> frames;
  for (int i = 0; i < 3; ++i) frames.push_back({fixtures::pattern(12, 10, i), 30 + 10 * i});
  const std::vector<MuxFrame> offsetFrames = {
      {fixtures::pattern(8, 6, 1, true), 0, 0, 40, true, false},
      {fixtures::pattern(4, 4, 2, true), 4, 2, 40, false, true},
  };
  return {
      {"lossless still", fixtures::encodeStill(fixtures::pattern(9, 7, 1))},
      {"lossy still with alpha", fixtures::encodeLossyStill(fixtures::pattern(16, 12, 2), 70)},
      {"animation", fixtures::encodeAnimation(frames, 2)},
      {"animation with offsets", fixtures::muxAnimation(12, 8, offsetFrames, 0)},
      {"lossy animation in sub-rectangles", fixtures::encodeLossyAnimation(movingDiscFrames(24, 4), 0, 60)},
  };
}

class MalformedInputTest : public QuietLogTest {};

TEST_F(MalformedInputTest, EveryTruncationIsSafe) {
  for (const Seed& seed : seeds()) {
    SCOPED_TRACE(seed.name);
    for (size_t size = 0; size <= seed.bytes.size(); ++size) {
      const std::vector<uint8_t> truncated(seed.bytes.begin(), seed.bytes.begin() + size);
      const std::vector<uint8_t> input = scriptedInput(truncated, {});
      ASSERT_EQ(runDecoderScript(input.data(), input.size()), "") << "size " << size;
    }
  }
}

TEST_F(MalformedInputTest, RandomByteChangesAreSafe) {
  std::mt19937 random(20261215);
  for (const Seed& seed : seeds()) {
    SCOPED_TRACE(seed.name);
    for (int round = 0; round < 400; ++round) {
      std::vector<uint8_t> bytes = seed.bytes;
      const int changes = 1 + static_cast<int>(random() % 4);
      for (int change = 0; change < changes; ++change) {
        bytes[random() % bytes.size()] = static_cast<uint8_t>(random());
      }
      std::vector<uint8_t> script(random() % 24);
      for (uint8_t& step : script) step = static_cast<uint8_t>(random());
      const std::vector<uint8_t> input = scriptedInput(bytes, script);
      ASSERT_EQ(runDecoderScript(input.data(), input.size()), "") << "round " << round;
    }
  }
}

// Long scripts over the valid seeds: every step kind meets every other,
// and the body checks each retained delivery against a twin decoder's full
// frame (through seeks, target sizes, hand-overs and touched destinations).
TEST_F(MalformedInputTest, LongScriptsOverValidImagesHold) {
  std::mt19937 random(35);
  for (const Seed& seed : seeds()) {
    SCOPED_TRACE(seed.name);
    for (int round = 0; round < 60; ++round) {
      std::vector<uint8_t> script(96);
      for (uint8_t& step : script) step = static_cast<uint8_t>(random());
      const std::vector<uint8_t> input = scriptedInput(seed.bytes, script);
      ASSERT_EQ(runDecoderScript(input.data(), input.size()), "") << "round " << round;
    }
  }
}

// Named inputs that once hurt a decoder like this one, replayed as they are,
// as libwebp keeps its fuzzers' crash reproductions. Each is built here in a
// few bytes; any input that fuzzing finds to crash joins this table.
std::vector<uint8_t> le32(uint32_t value) {
  return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
          static_cast<uint8_t>(value >> 24)};
}

std::vector<uint8_t> riff(const std::vector<uint8_t>& chunks) {
  std::vector<uint8_t> bytes = {'R', 'I', 'F', 'F'};
  const std::vector<uint8_t> size = le32(static_cast<uint32_t>(chunks.size() + 4));
  bytes.insert(bytes.end(), size.begin(), size.end());
  bytes.insert(bytes.end(), {'W', 'E', 'B', 'P'});
  bytes.insert(bytes.end(), chunks.begin(), chunks.end());
  return bytes;
}

std::vector<uint8_t> chunk(const char* fourcc, std::vector<uint8_t> payload) {
  std::vector<uint8_t> bytes(fourcc, fourcc + 4);
  const std::vector<uint8_t> size = le32(static_cast<uint32_t>(payload.size()));
  bytes.insert(bytes.end(), size.begin(), size.end());
  if (payload.size() % 2 == 1) payload.push_back(0);
  bytes.insert(bytes.end(), payload.begin(), payload.end());
  return bytes;
}

// A lossless header that declares `width` x `height` and has no pixels.
std::vector<uint8_t> losslessHeader(uint32_t width, uint32_t height) {
  const uint32_t bits = (width - 1) | (height - 1) << 14;
  std::vector<uint8_t> payload = {0x2f};
  const std::vector<uint8_t> size = le32(bits);
  payload.insert(payload.end(), size.begin(), size.end());
  payload.resize(18, 0);
  return chunk("VP8L", payload);
}

// An animation taller than 65535 pixels that the body draws at a height of
// too fine a ratio to its own, which the decoder refuses (the fuzzer found
// the body then handing full-size rows a buffer of the target size): its
// pixels are chosen so that the body's choice of height is such a one.
std::vector<uint8_t> tallAnimationAtATooFineHeight() {
  constexpr uint32_t kHeight = 70002;
  for (int seed = 1;; ++seed) {
    std::vector<uint8_t> bytes = fixtures::muxAnimation(2, kHeight, {{fixtures::pattern(2, 4, seed)}}, 0);
    const ChosenTarget target = targetSizeChosenBy(bytes.data(), bytes.size(), 2, kHeight);
    if (!ScaledCompositor::scalesHeight(kHeight, target.height)) return bytes;
  }
}

TEST_F(MalformedInputTest, NamedRegressionInputsAreSafe) {
  const std::vector<uint8_t> still = fixtures::encodeStill(fixtures::pattern(4, 4, 1));
  std::vector<uint8_t> chunkPastTheEnd = still;
  chunkPastTheEnd[16] = 0xff;  // the VP8L chunk's size
  chunkPastTheEnd[17] = 0xff;
  // Declares 4 GiB: a file arriving in pieces reserves that much address
  // space, and no memory beyond what comes.
  std::vector<uint8_t> declaresFourGiB = still;
  declaresFourGiB[4] = 0xf0;
  declaresFourGiB[5] = declaresFourGiB[6] = declaresFourGiB[7] = 0xff;
  std::vector<uint8_t> everyStep;
  for (int step = 0; step < 64; ++step) everyStep.push_back(static_cast<uint8_t>(step));
  const struct {
    const char* name;
    std::vector<uint8_t> image;
  } inputs[] = {
      {"38-byte lossless still declaring 16383 x 16383", riff(losslessHeader(16383, 16383))},
      {"lossless still declaring 16383 x 1 with no pixels", riff(losslessHeader(16383, 1))},
      {"animation of 1 x 1 frames on a 16383 x 16383 canvas",
       fixtures::muxAnimation(16383, 16383, {{fixtures::pattern(2, 2, 1)}, {fixtures::pattern(2, 2, 2)}}, 0)},
      {"VP8X canvas of 2^24 x 24 without frames",
       riff(chunk("VP8X", {0x02, 0, 0, 0, 0xff, 0xff, 0xff, 23, 0, 0}))},
      {"chunk size past the end of the file", chunkPastTheEnd},
      {"RIFF header alone", riff({})},
      {"still whose RIFF header declares 4 GiB", declaresFourGiB},
      {"animation 70002 pixels tall drawn at a height of too fine a ratio", tallAnimationAtATooFineHeight()},
  };
  for (const auto& input : inputs) {
    SCOPED_TRACE(input.name);
    for (const std::vector<uint8_t>& script : {std::vector<uint8_t>{}, everyStep}) {
      const std::vector<uint8_t> bytes = scriptedInput(input.image, script);
      ASSERT_EQ(runDecoderScript(bytes.data(), bytes.size()), "");
    }
  }
}

// Inputs that the fuzzer found, as it wrote them (image, script and the
// script's length): each once broke a rule the body checks.
TEST_F(MalformedInputTest, FuzzFindingsStaySafe) {
  size_t replayed = 0;
  for (const auto& entry : std::filesystem::directory_iterator(TESSARY_FUZZ_FINDINGS)) {
    SCOPED_TRACE(entry.path().filename().string());
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(runDecoderScript(bytes.data(), bytes.size()), "");
    ++replayed;
  }
  EXPECT_GT(replayed, 0u);
}

}  // namespace
