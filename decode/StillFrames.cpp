#include "decode/StillFrames.h"

#include <webp/decode.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "pixels/Bitstream.h"

StillFrames::StillFrames(const WebPDemuxer* demuxer, unsigned int frameCount)
    : demuxer_(demuxer), frameCount_(frameCount) {}

StillFrames::~StillFrames() { WebPDemuxReleaseIterator(&iter_); }

bool StillFrames::hasNext() {
  if (nextFrameNumber_ == 1) return true;
  // Past the last frame the iterator no longer stands on a frame, and asking
  // libwebp would find frame 1 again: no further frame is coming.
  if (nextFrameNumber_ < 1 || static_cast<unsigned int>(nextFrameNumber_) > frameCount_) return false;
  return WebPDemuxNextFrame(&iter_) != 0;
}

template <typename Decode>
bool StillFrames::take(bool hasDestination, int& width, int& height, Decode decode) {
  const int frameNumber = nextFrameNumber_++;
  // A missing frame leaves the iterator on an empty fragment, whose size
  // cannot be read below.
  WebPDemuxGetFrame(demuxer_, frameNumber, &iter_);
  if (!hasDestination) return true;
  const uint8_t* bytes = iter_.fragment.bytes;
  const size_t size = iter_.fragment.size;
  if (!WebPGetInfo(bytes, size, &width, &height)) return false;
  if (target_) {
    width = static_cast<int>(target_->width);
    height = static_cast<int>(target_->height);
  }
  return decode(bytes, size, static_cast<size_t>(width), static_cast<size_t>(height));
}

bool StillFrames::next(void* dst, unsigned int capacity, int& width, int& height) {
  const TargetSize* target = target_ ? &*target_ : nullptr;
  return take(
      dst != nullptr && capacity != 0, width, height,
      [&](const uint8_t* bytes, size_t size, size_t pictureWidth, size_t pictureHeight) {
        const uint64_t pictureBytes = uint64_t{pictureWidth} * pictureHeight * 4;
        auto* pixels = static_cast<uint8_t*>(dst);
        if (capacity >= pictureBytes) {
          // Straight into the caller's buffer: no picture of libwebp's own
          // to allocate, touch and copy.
          const size_t extent = static_cast<size_t>(pictureBytes);
          if (decodeRgbaInto(bytes, size, pixels, pictureWidth * 4, extent, PixelLayout::Rgba, target))
            return true;
          // libwebp may have written some rows: leave no half picture.
          std::memset(pixels, 0, extent);
          return false;
        }
        // Below the buffer's capacity, so within size_t.
        const auto extent = static_cast<size_t>(pictureBytes);
        const std::unique_ptr<uint8_t[]> picture(new (std::nothrow) uint8_t[extent]);
        if (picture == nullptr || !decodeRgbaInto(bytes, size, picture.get(), pictureWidth * 4, extent,
                                                  PixelLayout::Rgba, target)) {
          return false;
        }
        std::memcpy(pixels, picture.get(), capacity);
        return true;
      });
}

bool StillFrames::nextInto(uint8_t* rows, size_t stride, PixelLayout layout, int& width, int& height) {
  const TargetSize* target = target_ ? &*target_ : nullptr;
  return take(true, width, height,
              [&](const uint8_t* bytes, size_t size, size_t pictureWidth, size_t pictureHeight) {
                const size_t extent = stride * (pictureHeight - 1) + pictureWidth * 4;
                if (decodeRgbaInto(bytes, size, rows, stride, extent, layout, target)) return true;
                for (size_t y = 0; y < pictureHeight; ++y)
                  std::memset(rows + y * stride, 0, pictureWidth * 4);
                return false;
              });
}
