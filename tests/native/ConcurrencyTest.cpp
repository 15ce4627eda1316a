// Decoders used from several threads at once, each thread with its own
// objects, as an image loader's pool does: the registry must never lose or
// mix entries, retained destinations take their own decoders' frames, and
// every log record must arrive whole under its writer's tag. These are the
// tests that the ThreadSanitizer build runs: the others use one thread.
#include <android/log.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Fixtures.h"
#include "LogCapture.h"
#include "decode/DeliveryHistory.h"
#include "decode/WebPInternal.h"
#include "jni/DecoderRegistry.h"
#include "log/Logger.h"

namespace {

constexpr int kThreads = 6;
constexpr int kRounds = 200;

TEST(ConcurrencyTest, RegistryAndDecodersServeManyThreadsAtOnce) {
  std::vector<fixtures::TimedPicture> frames;
  for (int i = 0; i < 3; ++i) frames.push_back({fixtures::pattern(16, 12, i), 20});
  const std::vector<uint8_t> animation = fixtures::encodeAnimation(frames, 0);
  const fixtures::Picture stillPicture = fixtures::pattern(9, 7, 5);
  const std::vector<uint8_t> still = fixtures::encodeStill(stillPicture);
  LogCapture capture;

  std::vector<std::thread> threads;
  std::vector<int> failures(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // A destination that keeps its pixels, written by each round's decoder.
      std::vector<uint8_t> retained(16 * 12 * 4);
      DeliveryHistory::Mark held;
      for (int round = 0; round < kRounds; ++round) {
        // Every thread's objects share few keys, as hash codes may.
        const int key = round % 3;
        const jweak owner = reinterpret_cast<jweak>(static_cast<uintptr_t>(t * 1000000 + round + 1));
        const auto owns = [owner](jweak entryOwner) { return entryOwner == owner; };
        const bool animated = (t + round) % 2 == 0;
        const std::vector<uint8_t>& bytes = animated ? animation : still;
        DecoderRegistry::replace(
            key,
            std::make_shared<DecoderEntry>(WebPInternal::overCopyOf(bytes.data(), bytes.size()),
                                           std::make_unique<WeakOwner>(nullptr, owner)),
            owns);

        const DecoderRegistry::Entry entry = DecoderRegistry::find(key, owns);
        const std::lock_guard<std::mutex> lock(entry->lock());
        WebPInternal* decoder = entry->decoder();
        std::vector<uint8_t> frame(animated ? 16 * 12 * 4 : stillPicture.rgba.size());
        const int deliveries = animated ? 4 : 1;
        for (int i = 0; i < deliveries; ++i) {
          const std::vector<uint8_t>& expected = animated ? frames[i % 3].picture.rgba : stillPicture.rgba;
          if (animated && i % 2 == 1) {
            decoder->nextFrameRetained(retained.data(), 16 * 4, PixelLayout::Rgba, held);
            if (retained != expected) ++failures[t];
            continue;
          }
          decoder->nextFrame(frame.data(), static_cast<unsigned int>(frame.size()));
          if (frame != expected) ++failures[t];
        }
        if (DecoderRegistry::take(key, owns) != entry) ++failures[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
  EXPECT_EQ(DecoderRegistry::size(), 0u);
  // Every construction logged on its own thread under the decoder's tag.
  for (const hostlog::Record& record : capture.take()) EXPECT_EQ(record.tag, "WebPInternal");
}

// Players share a few decoding threads: each decoder's next frame is decoded
// on whichever thread is free, one frame at a time, under the player's own
// lock. Decoders at a target size share their thread's working memory, so a
// frame must come out the same whichever thread, and whichever other
// decoders, ran before it.
TEST(ConcurrencyTest, DecodersMovingBetweenThreadsGiveTheFramesOfOneThread) {
  std::vector<fixtures::MuxFrame> frames;
  for (int i = 0; i < 4; ++i) {
    fixtures::MuxFrame frame;
    frame.picture = fixtures::pattern(30 - 4 * i, 26 - 2 * i, i);
    frame.x = 2 * i;
    frame.y = 2 * i;
    frames.push_back(frame);
  }
  const std::vector<uint8_t> animation = fixtures::muxAnimation(40, 32, frames, 0);
  const uint32_t sides[][2] = {{40, 32}, {10, 8}, {13, 11}};

  struct Player {
    std::mutex lock;
    std::unique_ptr<WebPInternal> decoder;
    std::vector<std::vector<uint8_t>> expected;
    size_t next = 0;
    int wrong = 0;
  };
  constexpr int kPlayers = 12;
  std::vector<Player> players(kPlayers);
  for (int p = 0; p < kPlayers; ++p) {
    const uint32_t* side = sides[p % 3];
    const auto open = [&] {
      auto decoder = WebPInternal::overCopyOf(animation.data(), animation.size());
      EXPECT_EQ(decoder->setTarget(decoder->wholeCanvasAt(side[0], side[1])),
                WebPInternal::TargetRefusal::None);
      return decoder;
    };
    auto reference = open();
    for (size_t i = 0; i < frames.size(); ++i) {
      std::vector<uint8_t> frame(size_t{side[0]} * side[1] * 4);
      reference->nextFrame(frame.data(), static_cast<unsigned>(frame.size()));
      players[p].expected.push_back(frame);
    }
    players[p].decoder = open();
  }

  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        Player& player = players[(t * 7 + round * 5) % kPlayers];
        const std::lock_guard<std::mutex> lock(player.lock);
        std::vector<uint8_t> frame(player.expected[0].size());
        player.decoder->nextFrame(frame.data(), static_cast<unsigned>(frame.size()));
        if (frame != player.expected[player.next % frames.size()]) ++player.wrong;
        ++player.next;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int p = 0; p < kPlayers; ++p) EXPECT_EQ(players[p].wrong, 0) << "player " << p;
}

// Files arriving in pieces on many threads at once, each with its own
// decoder, and one file whose pieces come on one thread while another takes
// its frames, the two kept apart by a lock as the registry keeps them: every
// frame is the whole file's.
TEST(ConcurrencyTest, FilesArrivingOnManyThreadsGiveTheWholeFilesFrames) {
  std::vector<fixtures::TimedPicture> pictures;
  for (int i = 0; i < 6; ++i) pictures.push_back({fixtures::pattern(20, 14, i), 30});
  const std::vector<uint8_t> animation = fixtures::encodeAnimation(pictures, 0);
  std::vector<std::vector<uint8_t>> expected;
  {
    auto whole = WebPInternal::overCopyOf(animation.data(), animation.size());
    for (size_t i = 0; i < pictures.size(); ++i) {
      std::vector<uint8_t> frame(20 * 14 * 4);
      whole->nextFrame(frame.data(), static_cast<unsigned>(frame.size()));
      expected.push_back(frame);
    }
  }
  const auto takeReady = [&](WebPInternal& decoder, size_t& taken) {
    int wrong = 0;
    while (taken < expected.size() && decoder.hasNextFrame()) {
      std::vector<uint8_t> frame(20 * 14 * 4);
      decoder.nextFrame(frame.data(), static_cast<unsigned>(frame.size()));
      if (frame != expected[taken++]) ++wrong;
    }
    return wrong;
  };

  std::vector<int> failures(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round) {
        auto decoder = WebPInternal::arriving();
        size_t taken = 0;
        const size_t piece = 1 + static_cast<size_t>(t * 37 + round * 11) % 300;
        for (size_t at = 0; at < animation.size(); at += piece) {
          decoder->append(animation.data() + at, std::min(piece, animation.size() - at));
          failures[t] += takeReady(*decoder, taken);
        }
        if (taken != expected.size()) ++failures[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;

  auto shared = WebPInternal::arriving();
  std::mutex lock;
  std::thread pieces([&] {
    for (size_t at = 0; at < animation.size(); at += 97) {
      const std::lock_guard<std::mutex> held(lock);
      shared->append(animation.data() + at, std::min<size_t>(97, animation.size() - at));
    }
  });
  size_t taken = 0;
  int wrong = 0;
  for (bool more = true; more;) {
    const std::lock_guard<std::mutex> held(lock);
    wrong += takeReady(*shared, taken);
    more = taken < expected.size();
  }
  pieces.join();
  EXPECT_EQ(wrong, 0);
}

TEST(ConcurrencyTest, EachRecordIsWholeAndUnderItsWritersTag) {
  LogCapture capture;
  std::vector<std::string> tags;
  for (int t = 0; t < kThreads; ++t) tags.push_back("thread-" + std::to_string(t));

  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const std::string piece = "record of " + tags[t] + " ";
      for (int round = 0; round < kRounds; ++round) {
        Logger& logger = round % 2 == 0 ? Logger::warn() : Logger::error();
        logger.tag = tags[t].c_str();
        logger << piece.c_str() << round << '\n';
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  // Per tag, the records come in the order their thread wrote them.
  std::map<std::string, std::vector<hostlog::Record>> byTag;
  for (const hostlog::Record& record : capture.take()) byTag[record.tag].push_back(record);
  ASSERT_EQ(byTag.size(), static_cast<size_t>(kThreads));
  for (int t = 0; t < kThreads; ++t) {
    SCOPED_TRACE(tags[t]);
    const std::vector<hostlog::Record>& records = byTag[tags[t]];
    ASSERT_EQ(records.size(), static_cast<size_t>(kRounds * 3));
    for (int round = 0; round < kRounds; ++round) {
      const int priority = round % 2 == 0 ? ANDROID_LOG_WARN : ANDROID_LOG_ERROR;
      EXPECT_EQ(records[round * 3], (hostlog::Record{priority, tags[t], "record of " + tags[t] + " "}));
      EXPECT_EQ(records[round * 3 + 1], (hostlog::Record{priority, tags[t], std::to_string(round)}));
      EXPECT_EQ(records[round * 3 + 2], (hostlog::Record{priority, tags[t], "\n"}));
    }
  }
}

TEST(ConcurrencyTest, TagAssignedOnOneThreadStaysOnIt) {
  LogCapture capture;
  Logger::info().tag = "main";
  std::thread([] {
    Logger::info() << "fresh";
    Logger::info().tag = "other";
  }).join();
  Logger::info() << "still main";
  EXPECT_EQ(capture.take(), (std::vector<hostlog::Record>{{ANDROID_LOG_INFO, "Logger", "fresh"},
                                                          {ANDROID_LOG_INFO, "main", "still main"}}));
}

}  // namespace
