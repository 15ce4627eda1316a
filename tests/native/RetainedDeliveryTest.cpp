// Deliveries into destinations that keep their pixels: after every delivery
// a destination holds exactly the full frame, whatever it held before
// (single, double and triple buffered, through seeks, passes and target
// sizes), and the rectangle written covers every pixel that changed and no
// more than the frames since it changed.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "QuietLogTest.h"
#include "TestAnimations.h"
#include "decode/DeliveryHistory.h"
#include "decode/WebPInternal.h"

namespace {

constexpr size_t kSlack = 8;

// A destination of rows with slack after each, which must stay untouched.
struct Destination {
  size_t stride;
  std::vector<uint8_t> rows;
  DeliveryHistory::Mark held;
  // The frame (index in its pass) it holds, and whether that is known:
  // after a seek or a new pass nothing smaller than the whole is promised.
  size_t frame = 0;
  bool sequential = false;

  Destination(uint32_t width, uint32_t height) : stride(width * 4 + kSlack), rows(stride * height, 0xA5) {}
};

std::vector<uint8_t> tight(const std::vector<uint8_t>& rows, size_t stride, uint32_t width, uint32_t height) {
  std::vector<uint8_t> pixels(size_t{width} * height * 4);
  for (uint32_t y = 0; y < height; ++y) {
    std::memcpy(pixels.data() + y * width * 4, rows.data() + y * stride, size_t{width} * 4);
  }
  return pixels;
}

// "" when every pixel that differs between `before` and `after` lies in
// `area` and the slack is untouched; else the first pixel that does not.
std::string changesOutside(const std::vector<uint8_t>& before, const Destination& after, uint32_t width,
                           uint32_t height, const Area& area) {
  for (uint32_t y = 0; y < height; ++y) {
    for (size_t slack = size_t{width} * 4; slack < after.stride; ++slack) {
      if (after.rows[y * after.stride + slack] != 0xA5) return "slack of row " + std::to_string(y);
    }
    for (uint32_t x = 0; x < width; ++x) {
      const size_t at = y * after.stride + size_t{x} * 4;
      if (std::memcmp(&before[at], &after.rows[at], 4) != 0 && !area.contains({x, y, 1, 1})) {
        return "pixel " + std::to_string(x) + "," + std::to_string(y);
      }
    }
  }
  return "";
}

// The most that frames `from` + 1 to `to` of one pass may change on a
// canvas that held frame `from`: their rectangles, and the rectangles of
// the frames before them that dispose.
Area changedByFrames(const std::vector<FrameRecord>& table, size_t from, size_t to) {
  Area bound;
  for (size_t i = from + 1; i <= to; ++i) {
    const FrameRecord& previous = table[i - 1];
    if (previous.disposeToBackground)
      bound = bound.around({previous.x, previous.y, previous.width, previous.height});
    bound = bound.around({table[i].x, table[i].y, table[i].width, table[i].height});
  }
  return bound;
}

struct Script {
  size_t destinations;
  PixelLayout layout;
  bool seeks;
  // 0: full size; otherwise the target is the canvas divided by this, at
  // least 1 x 1.
  uint32_t divisor;
};

// Plays `bytes` on two decoders, one delivering full frames, the other into
// `script.destinations` destinations in turn, seeking both at random.
void expectRetainedMatchesFull(const std::vector<uint8_t>& bytes, const Script& script,
                               std::mt19937& random) {
  auto full = WebPInternal::overCopyOf(bytes.data(), bytes.size());
  auto retained = WebPInternal::overCopyOf(bytes.data(), bytes.size());
  ASSERT_FALSE(full->inert());
  if (script.divisor != 0) {
    const WebPInfo canvas = full->info();
    const TargetSize target = full->wholeCanvasAt(std::max(1u, canvas.canvasWidth / script.divisor),
                                                  std::max(1u, canvas.canvasHeight / script.divisor));
    ASSERT_EQ(full->setTarget(target), WebPInternal::TargetRefusal::None);
    ASSERT_EQ(retained->setTarget(target), WebPInternal::TargetRefusal::None);
  }
  const WebPInfo info = full->info();
  const auto width = static_cast<uint32_t>(info.canvasWidth);
  const auto height = static_cast<uint32_t>(info.canvasHeight);
  const std::vector<FrameRecord> table = full->frameTable();
  const size_t frames = table.size();
  std::vector<Destination> destinations(script.destinations, Destination(width, height));
  std::vector<uint8_t> expected(size_t{width} * height * 4);
  size_t next = 0;     // the frame in its pass that comes next
  bool jumped = true;  // since the last delivery, a seek or a new pass
  for (size_t step = 0; step < frames * 3 + 4 && full->hasNextFrame(); ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    if (script.seeks && random() % 5 == 0) {
      next = random() % frames;
      ASSERT_TRUE(full->seekToFrame(static_cast<uint32_t>(next)));
      ASSERT_TRUE(retained->seekToFrame(static_cast<uint32_t>(next)));
      jumped = true;
    }
    ASSERT_TRUE(retained->hasNextFrame());
    full->nextFrameInto(expected.data(), size_t{width} * 4, script.layout);
    Destination& destination = destinations[step % destinations.size()];
    const std::vector<uint8_t> before = destination.rows;
    const Area written = retained->nextFrameRetained(destination.rows.data(), destination.stride,
                                                     script.layout, destination.held);
    ASSERT_EQ(tight(destination.rows, destination.stride, width, height), expected);
    ASSERT_EQ(changesOutside(before, destination, width, height, written), "")
        << "written " << written.x << "," << written.y << " " << written.width << "x" << written.height;
    ASSERT_EQ(retained->info().timeStamp, full->info().timeStamp);
    // The frames since the one held, when they followed each other in one
    // pass, bound what was written.
    const bool followed = destination.sequential && !jumped && destination.frame < next;
    if (followed && script.divisor == 0) {
      const Area bound = changedByFrames(table, destination.frame, next);
      EXPECT_TRUE(bound.contains(written))
          << "written " << written.x << "," << written.y << " " << written.width << "x" << written.height
          << " past " << bound.x << "," << bound.y << " " << bound.width << "x" << bound.height;
    }
    // Deliveries to the others since their frames: no longer a run.
    for (Destination& other : destinations) {
      if (&other != &destination && jumped) other.sequential = false;
    }
    destination.frame = next;
    destination.sequential = true;
    jumped = false;
    if (++next == frames) {
      next = 0;
      jumped = true;
    }
  }
}

class RetainedDeliveryTest : public QuietLogTest {};

TEST_F(RetainedDeliveryTest, DestinationsHoldEveryFullFrameOnEveryRoad) {
  std::mt19937 random(35);
  const Script scripts[] = {
      {1, PixelLayout::Rgba, false, 0}, {2, PixelLayout::PremultipliedRgba, false, 0},
      {3, PixelLayout::Bgra, true, 0},  {2, PixelLayout::Rgba, true, 0},
      {2, PixelLayout::Rgba, true, 2},  {1, PixelLayout::PremultipliedRgba, true, 3},
  };
  for (const Script& script : scripts) {
    SCOPED_TRACE(std::to_string(script.destinations) + " destinations, layout " +
                 std::to_string(static_cast<int>(script.layout)) + (script.seeks ? ", seeking" : "") +
                 ", divisor " + std::to_string(script.divisor));
    for (const NamedAnimation& animation : namedAnimations()) {
      SCOPED_TRACE(animation.name);
      expectRetainedMatchesFull(animation.bytes, script, random);
      if (HasFatalFailure()) return;
    }
    for (const NamedAnimation& animation : randomAnimations()) {
      SCOPED_TRACE(animation.name);
      expectRetainedMatchesFull(animation.bytes, script, random);
      if (HasFatalFailure()) return;
    }
  }
}

// Where frames change a corner, deliveries in order write that corner: the
// road's whole point.
TEST_F(RetainedDeliveryTest, FramesThatChangeACornerWriteOnlyTheCorner) {
  std::vector<fixtures::MuxFrame> frames = {{fixtures::pattern(32, 24, 1, true), 0, 0, 50, false, false}};
  for (int i = 0; i < 4; ++i)
    frames.push_back({fixtures::pattern(6, 4, 2 + i, true), 20, 16, 50, false, false});
  const std::vector<uint8_t> bytes = fixtures::muxAnimation(32, 24, frames, 0);
  auto decoder = WebPInternal::overCopyOf(bytes.data(), bytes.size());
  std::vector<uint8_t> rows(32 * 24 * 4);
  DeliveryHistory::Mark held;
  EXPECT_EQ(decoder->nextFrameRetained(rows.data(), 32 * 4, PixelLayout::Rgba, held), (Area{0, 0, 32, 24}));
  for (int i = 1; i < 5; ++i) {
    EXPECT_EQ(decoder->nextFrameRetained(rows.data(), 32 * 4, PixelLayout::Rgba, held), (Area{20, 16, 6, 4}));
  }
  // The loop starts again at the full first frame.
  EXPECT_EQ(decoder->nextFrameRetained(rows.data(), 32 * 4, PixelLayout::Rgba, held), (Area{0, 0, 32, 24}));
}

// Rows that another decoder, another image or another size wrote last, and
// rows whose delivery is too far back, take the whole frame.
TEST_F(RetainedDeliveryTest, UnknownPixelsTakeTheWholeFrame) {
  std::vector<fixtures::MuxFrame> frames = {{fixtures::pattern(16, 16, 1, true), 0, 0, 50, false, false}};
  for (int i = 0; i < 60; ++i)
    frames.push_back({fixtures::pattern(2, 2, 2 + i, true), 4, 4, 50, false, false});
  const std::vector<uint8_t> bytes = fixtures::muxAnimation(16, 16, frames, 0);
  auto first = WebPInternal::overCopyOf(bytes.data(), bytes.size());
  auto second = WebPInternal::overCopyOf(bytes.data(), bytes.size());
  std::vector<uint8_t> rows(16 * 16 * 4);
  const Area whole{0, 0, 16, 16};
  const Area corner{4, 4, 2, 2};
  DeliveryHistory::Mark held;
  first->nextFrameRetained(rows.data(), 64, PixelLayout::Rgba, held);
  second->nextFrame(nullptr, 0);
  EXPECT_EQ(second->nextFrameRetained(rows.data(), 64, PixelLayout::Rgba, held), whole);
  EXPECT_EQ(first->nextFrameRetained(rows.data(), 64, PixelLayout::Rgba, held), whole);
  // Rows sixteen deliveries behind are known; seventeen are not.
  DeliveryHistory::Mark behind = held;
  for (int i = 0; i < 15; ++i) first->nextFrame(nullptr, 0);
  EXPECT_EQ(first->nextFrameRetained(rows.data(), 64, PixelLayout::Rgba, behind), corner);
  behind = held;
  for (int i = 0; i < 16; ++i) first->nextFrame(nullptr, 0);
  EXPECT_EQ(first->nextFrameRetained(rows.data(), 64, PixelLayout::Rgba, behind), whole);
  // A new target size is a new series.
  auto scaled = WebPInternal::overCopyOf(bytes.data(), bytes.size());
  DeliveryHistory::Mark scaledHeld;
  ASSERT_EQ(scaled->setTarget(scaled->wholeCanvasAt(8, 8)), WebPInternal::TargetRefusal::None);
  std::vector<uint8_t> small(8 * 8 * 4);
  EXPECT_EQ(scaled->nextFrameRetained(small.data(), 32, PixelLayout::Rgba, scaledHeld), (Area{0, 0, 8, 8}));
  EXPECT_EQ(scaled->nextFrameRetained(small.data(), 32, PixelLayout::Rgba, scaledHeld), (Area{2, 2, 1, 1}));
}

TEST_F(RetainedDeliveryTest, AStillIsWrittenWholeOnceAndThenNothingIsLeft) {
  const std::vector<uint8_t> bytes = fixtures::encodeStill(fixtures::pattern(10, 6, 3));
  auto decoder = WebPInternal::overCopyOf(bytes.data(), bytes.size());
  std::vector<uint8_t> rows(10 * 6 * 4);
  DeliveryHistory::Mark held;
  EXPECT_EQ(decoder->nextFrameRetained(rows.data(), 40, PixelLayout::Rgba, held), (Area{0, 0, 10, 6}));
  EXPECT_EQ(rows, fixtures::pattern(10, 6, 3).rgba);
  EXPECT_TRUE(decoder->nextFrameRetained(rows.data(), 40, PixelLayout::Rgba, held).empty());
  ASSERT_TRUE(decoder->seekToFrame(0));
  EXPECT_EQ(decoder->nextFrameRetained(rows.data(), 40, PixelLayout::Rgba, held), (Area{0, 0, 10, 6}));
}

}  // namespace
