/*
 * Runs WebPAnimDecoder over an image for several passes and keeps a copy of each canvas with its
 * timestamp, so that other canvases can be held against them. The two other functions work on
 * tightly packed RGBA bytes and touch no decoder.
 */
#include "LibwebpAnimation.h"

#include <webp/demux.h>

#include <cstring>

std::vector<OracleFrame> libwebpFrames(const uint8_t* bytes, size_t size, int passes, size_t maxFrames) {
  std::vector<OracleFrame> frames;
  const WebPData data{bytes, size};
  WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, nullptr);
  if (decoder == nullptr) return frames;
  WebPAnimInfo info;
  WebPAnimDecoderGetInfo(decoder, &info);
  const size_t canvasBytes = size_t{info.canvas_width} * info.canvas_height * 4;
  for (int pass = 0; pass < passes; ++pass) {
    while (WebPAnimDecoderHasMoreFrames(decoder) && frames.size() < maxFrames) {
      uint8_t* canvas = nullptr;
      int timestamp = 0;
      if (!WebPAnimDecoderGetNext(decoder, &canvas, &timestamp)) {
        WebPAnimDecoderDelete(decoder);
        return frames;
      }
      // The canvas belongs to the decoder and holds good only until its next call, so its bytes
      // are copied here.
      frames.push_back({std::vector<uint8_t>(canvas, canvas + canvasBytes), timestamp});
    }
    // Without the reset a second pass would find no more frames and add nothing.
    WebPAnimDecoderReset(decoder);
  }
  WebPAnimDecoderDelete(decoder);
  return frames;
}

std::string firstDifference(const std::vector<uint8_t>& expected, const std::vector<uint8_t>& actual,
                            uint32_t width) {
  if (expected.size() != actual.size()) {
    return "sizes " + std::to_string(expected.size()) + " and " + std::to_string(actual.size());
  }
  for (size_t i = 0; i < expected.size(); ++i) {
    if (expected[i] == actual[i]) continue;
    const size_t pixel = i / 4;
    const size_t start = pixel * 4;
    auto rgba = [&](const std::vector<uint8_t>& canvas) {
      return std::to_string(canvas[start]) + "," + std::to_string(canvas[start + 1]) + "," +
             std::to_string(canvas[start + 2]) + "," + std::to_string(canvas[start + 3]);
    };
    // Byte 94 at width 10 is in pixel 23, so (3, 2); a width of 0 gives the bare pixel index as x.
    const size_t x = width > 0 ? pixel % width : pixel;
    const size_t y = width > 0 ? pixel / width : 0;
    return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + "): expected " + rgba(expected) +
           ", got " + rgba(actual);
  }
  return "";
}

std::vector<uint8_t> premultiplied(std::vector<uint8_t> rgba) {
  for (size_t i = 0; i < rgba.size(); i += 4) {
    // The product is an int, so it cannot wrap: 200 under alpha 128 is 25600 / 255, cut to 100.
    for (int c = 0; c < 3; ++c) rgba[i + c] = static_cast<uint8_t>(rgba[i + c] * rgba[i + 3] / 255);
  }
  return rgba;
}
