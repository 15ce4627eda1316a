// What a decoder holds between frames: its canvas, frame table and encoded
// copy, not the scratch its frames are decoded into while they are drawn,
// which every decoder on a thread shares.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Fixtures.h"
#include "HeapInUse.h"
#include "decode/WebPInternal.h"

namespace {

// Translucent frames of 400 x 400 that blend on a 512 x 512 canvas, each
// decoded aside into 640,000 bytes of scratch, at full size and at a
// quarter. Their alpha is even within each, so that at a quarter only the
// target pixels along their edges keep full-size pixels.
std::vector<uint8_t> blendingAnimation() {
  std::vector<fixtures::MuxFrame> frames;
  for (int i = 0; i < 3; ++i) {
    fixtures::MuxFrame frame;
    frame.picture = fixtures::filled(400, 400, 0x20406080u + 0x10000000u * static_cast<uint32_t>(i));
    frame.x = 2 * i;
    frame.y = 2 * i;
    frames.push_back(frame);
  }
  return fixtures::muxAnimation(512, 512, frames, 0);
}

}  // namespace

TEST(HeldMemoryTest, DecodersBetweenFramesShareTheirThreadsScratch) {
  if (!heapBytesInUse()) GTEST_SKIP() << "no count of the heap here (sanitizers, Windows)";
  const std::vector<uint8_t> image = blendingAnimation();
  constexpr size_t kScratch = size_t{400} * 400 * 4;
  for (const uint32_t side : {512u, 128u}) {
    std::vector<uint8_t> frame(size_t{side} * side * 4);
    const auto decodeOne = [&] {
      auto decoder = WebPInternal::overCopyOf(image.data(), image.size());
      EXPECT_EQ(decoder->setTarget(decoder->wholeCanvasAt(side, side)), WebPInternal::TargetRefusal::None);
      decoder->nextFrame(frame.data(), static_cast<unsigned>(frame.size()));
      decoder->nextFrame(frame.data(), static_cast<unsigned>(frame.size()));
      return decoder;
    };
    decodeOne();  // the thread's scratch, and libwebp's own, reach their size
    const size_t before = *heapBytesInUse();
    std::vector<std::unique_ptr<WebPInternal> > held;
    for (int i = 0; i < 10; ++i) held.push_back(decodeOne());
    const size_t perDecoder = (*heapBytesInUse() - before) / held.size();
    // The encoded copy, the frame table and the target size's bookkeeping;
    // the canvas comes from the system's pages, not the heap.
    EXPECT_LT(perDecoder, image.size() + kScratch / 4) << "at " << side << " x " << side;
  }
}
