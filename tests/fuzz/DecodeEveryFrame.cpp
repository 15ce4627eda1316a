#include "DecodeEveryFrame.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "WebPInternal.h"

namespace {

constexpr uint64_t kMaxCanvasPixels = 1u << 20;

}  // namespace

void decodeEveryFrame(const uint8_t* data, size_t size) {
  auto* block = new unsigned char[size];
  if (size > 0) std::memcpy(block, data, size);
  WebPInternal decoder(block, static_cast<unsigned int>(size));

  const WebPInfo info = decoder.info();
  const uint64_t canvasPixels = static_cast<uint64_t>(static_cast<uint32_t>(info.canvasWidth)) *
                                static_cast<uint32_t>(info.canvasHeight);
  // Composing a canvas near libwebp's limit of 16383 x 16383 pixels takes a
  // gigabyte and seconds per frame; such inputs teach nothing new.
  if (canvasPixels > kMaxCanvasPixels) return;
  std::vector<uint8_t> frame(static_cast<size_t>(canvasPixels * 4));
  const auto capacity = static_cast<unsigned int>(frame.size());
  for (int delivery = 0; delivery < 32 && decoder.hasNextFrame(); ++delivery) {
    decoder.nextFrame(frame.data(), capacity);
  }
  decoder.nextFrame(frame.data(), capacity);
  decoder.nextFrame(nullptr, 0);
  decoder.hasNextFrame();
}
