// Tessary's decoder against the limit, libwebp doing only the work that must
// be done for the same result, so that any overhead of the decoder shows as
// the difference between the pairs. The whole Java road is measured by
// ./scripts/benchmark.
//
//   build/default/benchmarks/tessary_benchmarks
#include <benchmark/benchmark.h>
#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Fixtures.h"
#include "HostLog.h"
#include "decode/WebPInternal.h"
#include "pixels/PixelRows.h"

namespace {

constexpr int kAnimationSide = 256;
constexpr int kStillWidth = 1024;
constexpr int kStillHeight = 768;

const std::vector<uint8_t>& animation() {
  static const std::vector<uint8_t> bytes = [] {
    std::vector<fixtures::TimedPicture> frames;
    for (int i = 0; i < 8; ++i) frames.push_back({fixtures::pattern(kAnimationSide, kAnimationSide, i), 50});
    return fixtures::encodeAnimation(frames, 0);
  }();
  return bytes;
}

const std::vector<uint8_t>& still() {
  static const std::vector<uint8_t> bytes =
      fixtures::encodeLossyStill(fixtures::pattern(kStillWidth, kStillHeight, 3, true), 80);
  return bytes;
}

// What the bridge hands a decoder: a private copy of the image.
std::unique_ptr<WebPInternal> decoderOver(const std::vector<uint8_t>& bytes) {
  return WebPInternal::overCopyOf(bytes.data(), bytes.size());
}

void BM_AnimationFrame_Libwebp(benchmark::State& state) {
  const WebPData data{animation().data(), animation().size()};
  WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, nullptr);
  std::vector<uint8_t> frame(kAnimationSide * kAnimationSide * 4);
  for (auto _ : state) {
    uint8_t* canvas = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderHasMoreFrames(decoder)) WebPAnimDecoderReset(decoder);
    WebPAnimDecoderGetNext(decoder, &canvas, &timestamp);
    std::memcpy(frame.data(), canvas, frame.size());
    benchmark::DoNotOptimize(frame.data());
  }
  WebPAnimDecoderDelete(decoder);
  state.SetItemsProcessed(state.iterations());
}

void BM_AnimationFrame_Tessary(benchmark::State& state) {
  const std::unique_ptr<WebPInternal> decoder = decoderOver(animation());
  std::vector<uint8_t> frame(kAnimationSide * kAnimationSide * 4);
  for (auto _ : state) {
    decoder->nextFrame(frame.data(), static_cast<unsigned int>(frame.size()));
    benchmark::DoNotOptimize(frame.data());
  }
  state.SetItemsProcessed(state.iterations());
}

// Decoding straight into a reused buffer: all a still needs.
void BM_StillImage_Libwebp(benchmark::State& state) {
  std::vector<uint8_t> frame(kStillWidth * kStillHeight * 4);
  for (auto _ : state) {
    WebPDecodeRGBAInto(still().data(), still().size(), frame.data(), frame.size(), kStillWidth * 4);
    benchmark::DoNotOptimize(frame.data());
  }
  state.SetItemsProcessed(state.iterations());
}

// The whole road of a still image: copy the bytes, parse, decode, release.
void BM_StillImage_Tessary(benchmark::State& state) {
  std::vector<uint8_t> frame(kStillWidth * kStillHeight * 4);
  for (auto _ : state) {
    decoderOver(still())->nextFrame(frame.data(), static_cast<unsigned int>(frame.size()));
    benchmark::DoNotOptimize(frame.data());
  }
  state.SetItemsProcessed(state.iterations());
}

// A 1080p canvas into a bitmap: premultiplied on the way, against a plain
// copy, which is what the ByteBuffer road pays.
void BM_CanvasCopy(benchmark::State& state) {
  const bool premultiply = state.range(0) != 0;
  const fixtures::Picture canvas = fixtures::pattern(1920, 1080, 1, state.range(1) != 0);
  std::vector<uint8_t> bitmap(canvas.rgba.size());
  for (auto _ : state) {
    if (premultiply) {
      copyRgbaRows(canvas.rgba.data(), 1920 * 4, bitmap.data(), 1920 * 4, 1920, 1080,
                   PixelLayout::PremultipliedRgba);
    } else {
      std::memcpy(bitmap.data(), canvas.rgba.data(), bitmap.size());
    }
    benchmark::DoNotOptimize(bitmap.data());
  }
}

BENCHMARK(BM_CanvasCopy)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"premultiply", "opaque"})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AnimationFrame_Libwebp)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AnimationFrame_Tessary)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StillImage_Libwebp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StillImage_Tessary)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Each decoder logs its construction; that belongs to neither side.
  hostlog::setSink(hostlog::Sink::Discard);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
