// Damaged images must never make the decoder read or write out of bounds,
// crash or leak: every truncation and a fixed set of random byte changes of
// valid still and animated images, with random step scripts, go through the
// fuzz target's body.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "DecoderScript.h"
#include "Fixtures.h"
#include "HostLog.h"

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
  };
}

class MalformedInputTest : public testing::Test {
 protected:
  void SetUp() override { hostlog::setSink(hostlog::Sink::Discard); }
  void TearDown() override { hostlog::setSink(hostlog::Sink::Stderr); }
};

TEST_F(MalformedInputTest, EveryTruncationIsSafe) {
  for (const Seed& seed : seeds()) {
    SCOPED_TRACE(seed.name);
    for (size_t size = 0; size <= seed.bytes.size(); ++size) {
      const std::vector<uint8_t> truncated(seed.bytes.begin(), seed.bytes.begin() + size);
      const std::vector<uint8_t> input = scriptedInput(truncated, {});
      runDecoderScript(input.data(), input.size());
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
      runDecoderScript(input.data(), input.size());
    }
  }
}

}  // namespace
