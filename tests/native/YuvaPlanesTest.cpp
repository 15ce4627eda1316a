// Lossy pictures as planes: what libwebp decodes, and the colour made of
// plane values against libwebp's own conversion.
#include <gtest/gtest.h>
#include <webp/decode.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "Fixtures.h"
#include "Samples.h"
#include "compose/AreaSums.h"
#include "pixels/Bitstream.h"
#include "pixels/YuvaPlanes.h"

namespace {

// libwebp's RGBA decode of a lossy bitstream, each pixel's chroma taken as
// it is (no upsampling), so that every pixel is the conversion of its own
// plane values.
std::vector<uint8_t> pointSampledRgba(const std::vector<uint8_t>& bytes, int width, int height) {
  std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
  WebPDecoderConfig config;
  WebPInitDecoderConfig(&config);
  config.options.no_fancy_upsampling = 1;
  config.output.colorspace = MODE_RGBA;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = rgba.data();
  config.output.u.RGBA.stride = width * 4;
  config.output.u.RGBA.size = rgba.size();
  EXPECT_EQ(WebPDecode(bytes.data(), bytes.size(), &config), VP8_STATUS_OK);
  return rgba;
}

struct DecodedPlanes {
  std::vector<uint8_t> bytes;
  YuvaPlanes planes;
};

DecodedPlanes planesOf(const std::vector<uint8_t>& bitstream, uint32_t width, uint32_t height,
                       bool withAlpha) {
  DecodedPlanes decoded;
  decoded.bytes.resize(YuvaPlanes::bytesFor(width, height, withAlpha));
  decoded.planes = YuvaPlanes::over(decoded.bytes.data(), width, height, withAlpha);
  EXPECT_TRUE(decodeYuvaInto(bitstream.data(), bitstream.size(), decoded.planes));
  return decoded;
}

// Each pixel's plane values, converted alone, land within rounding of
// libwebp's colour for them, with no bias over the picture; under alpha the
// colour is premultiplied. Odd sizes leave a last chroma column and row that
// serve one pixel.
TEST(YuvaPlanesTest, ConvertsAsLibwebpDoes) {
  constexpr int kWidth = 161;
  constexpr int kHeight = 97;
  const std::vector<uint8_t> bitstream = fixtures::encodeLossyStill(landscape(kWidth, kHeight), 75);
  ASSERT_FALSE(isLosslessBitstream(bitstream.data(), bitstream.size()));
  const std::vector<uint8_t> lossless = fixtures::encodeStill(fixtures::pattern(9, 9, 1));
  EXPECT_TRUE(isLosslessBitstream(lossless.data(), lossless.size()));
  const std::vector<uint8_t> expected = pointSampledRgba(bitstream, kWidth, kHeight);
  const DecodedPlanes decoded = planesOf(bitstream, kWidth, kHeight, false);
  const YuvaPlanes& planes = decoded.planes;
  for (const float alpha : {255.0f, 96.0f}) {
    double errorSums[3] = {};
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const size_t chroma = static_cast<size_t>(y / 2) * planes.chromaWidth() + static_cast<size_t>(x / 2);
        const float share = alpha / 255.0f;
        float values[4] = {planes.y[static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)] * share,
                           planes.u[chroma] * share, planes.v[chroma] * share, alpha};
        premultipliedYuvToRgb(values, 1);
        for (int c = 0; c < 3; ++c) {
          const float libwebp =
              expected[(static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)) * 4 + c] * share;
          const float error = values[c] - libwebp;
          ASSERT_LE(std::fabs(error), 0.55f * share + 0.001f)
              << "pixel " << x << "," << y << " channel " << c << " under alpha " << alpha;
          errorSums[c] += error;
        }
        EXPECT_EQ(values[3], alpha);
      }
    }
    for (const double sum : errorSums) EXPECT_LT(std::fabs(sum / (kWidth * kHeight)), 0.05);
  }
}

// The alpha plane is the alpha libwebp's RGBA decode gives.
TEST(YuvaPlanesTest, AlphaIsLibwebpsAlpha) {
  constexpr int kWidth = 45;
  constexpr int kHeight = 31;
  const std::vector<uint8_t> bitstream =
      fixtures::encodeLossyStill(fixtures::pattern(kWidth, kHeight, 7), 75);
  const std::vector<uint8_t> rgba = pointSampledRgba(bitstream, kWidth, kHeight);
  const DecodedPlanes decoded = planesOf(bitstream, kWidth, kHeight, true);
  for (size_t p = 0; p < static_cast<size_t>(kWidth) * kHeight; ++p) {
    ASSERT_EQ(decoded.planes.alpha[p], rgba[p * 4 + 3]) << "pixel " << p;
  }
}

}  // namespace
