#include "decode/ContainerWalk.h"

#include <webp/decode.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kChunkHeaderBytes = 8;
constexpr size_t kRiffHeaderBytes = 12;
constexpr size_t kFrameHeaderBytes = 16;
constexpr size_t kVp8xBytes = 10;
constexpr size_t kAnimBytes = 6;
// The largest chunk payload a RIFF container can declare.
constexpr uint32_t kMaxChunkPayload = ~0u - kChunkHeaderBytes - 1;

uint32_t littleEndian(const uint8_t* bytes, int count) {
  uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[i];
  return value;
}

bool isFourCc(const uint8_t* bytes, const char* fourCc) { return std::memcmp(bytes, fourCc, 4) == 0; }

}  // namespace

ContainerWalk::Step ContainerWalk::advance(size_t available,
                                           const std::function<Found(const Frame&)>& found) {
  const auto surprise = [this] {
    surprised_ = true;
    return Step::Surprise;
  };
  if (surprised_) return Step::Surprise;
  available_ = available;
  if (!started_) {
    // Not a WebP file is known from its first twelve bytes.
    if (available >= kRiffHeaderBytes && (!isFourCc(bytes_, "RIFF") || !isFourCc(bytes_ + 8, "WEBP"))) {
      return surprise();
    }
    if (available < kRiffHeaderBytes + kChunkHeaderBytes + kVp8xBytes) return Step::NeedBytes;
    if (!start()) return surprise();
  }
  while (position_ != end_) {
    // A chunk is read once its header and, for a frame or the animation
    // header, its whole payload have come; its size is checked against the
    // container's as soon as its header has.
    if (remaining() < kChunkHeaderBytes) return surprise();
    if (available < position_ + kChunkHeaderBytes) return Step::NeedBytes;
    const size_t chunkStart = position_;
    const uint8_t* fourCc = bytes_ + position_;
    const uint32_t payloadSize = littleEndian(fourCc + 4, 4);
    if (payloadSize > kMaxChunkPayload || padded(payloadSize) > remaining() - kChunkHeaderBytes)
      return surprise();
    const bool frameChunk = isFourCc(fourCc, "ANMF");
    const bool animationChunk = isFourCc(fourCc, "ANIM");
    // As the demuxer has it: one VP8X, ANIM before the frames, and in an
    // animation no image outside a frame.
    if (isFourCc(fourCc, "VP8X") || isFourCc(fourCc, "ALPH") || isFourCc(fourCc, "VP8 ") ||
        isFourCc(fourCc, "VP8L") || (frameChunk && !header_.hasAnimationChunk) ||
        (animationChunk && payloadSize < kAnimBytes)) {
      return surprise();
    }
    const size_t needed = std::min(end_, position_ + kChunkHeaderBytes + padded(payloadSize));
    if ((frameChunk || animationChunk) && available < needed) return Step::NeedBytes;
    position_ += kChunkHeaderBytes;
    if (animationChunk && !header_.hasAnimationChunk) {
      header_.hasAnimationChunk = true;
      header_.backgroundColor = littleEndian(bytes_ + position_, 4);
      header_.loopCount = littleEndian(bytes_ + position_ + 4, 2);
    }
    if (!frameChunk) {
      position_ += padded(payloadSize);
      continue;
    }
    Frame frame;
    bool hasImage = false;
    switch (readFrame(padded(payloadSize), frame, hasImage)) {
      case FrameRead::Whole:
        break;
      case FrameRead::NeedBytes:
        position_ = chunkStart;
        return Step::NeedBytes;
      case FrameRead::Bad:
        return surprise();
    }
    if (!hasImage) continue;
    switch (found(frame)) {
      case Found::Taken:
        break;
      case Found::Later:
        position_ = chunkStart;
        return Step::NeedBytes;
      case Found::Refused:
        return surprise();
    }
  }
  return Step::Ended;
}

// The RIFF header and the VP8X chunk that an animation starts with.
bool ContainerWalk::start() {
  end_ = size_t{littleEndian(bytes_ + 4, 4)} + kChunkHeaderBytes;
  if (end_ < kRiffHeaderBytes + kChunkHeaderBytes) return false;
  position_ = kRiffHeaderBytes;
  const uint8_t* fourCc = nullptr;
  uint32_t vp8xSize = 0;
  if (!readAnyChunkHeader(fourCc, vp8xSize) || !isFourCc(fourCc, "VP8X") || vp8xSize < kVp8xBytes)
    return false;
  const uint8_t* vp8x = bytes_ + position_;
  header_.flags = vp8x[0];
  header_.canvasWidth = 1 + littleEndian(vp8x + 4, 3);
  header_.canvasHeight = 1 + littleEndian(vp8x + 7, 3);
  if (!skip(padded(vp8xSize))) return false;
  started_ = true;
  return true;
}

bool ContainerWalk::skip(size_t count) {
  if (count > remaining()) return false;
  position_ += count;
  return true;
}

bool ContainerWalk::readAnyChunkHeader(const uint8_t*& fourCc, uint32_t& payloadSize) {
  if (remaining() < kChunkHeaderBytes) return false;
  fourCc = bytes_ + position_;
  payloadSize = littleEndian(bytes_ + position_ + 4, 4);
  position_ += kChunkHeaderBytes;
  return payloadSize <= kMaxChunkPayload && padded(payloadSize) <= remaining();
}

// An ANMF chunk: its header, then an optional ALPH chunk and an image
// chunk. Like the demuxer, the walk goes on right after the image chunk,
// wherever the ANMF chunk says it ends.
//
// The demuxer also looks at the header after the image chunk, for more of
// the frame. Where the image chunk ends the ANMF chunk, the walk does not:
// whatever that header says, the frame is this one, or (another alpha
// chunk, an image outside a frame) the file is bad, and the walk finds that
// out from the same header as the next chunk. So a frame comes with its
// chunk's last byte.
ContainerWalk::FrameRead ContainerWalk::readFrame(uint32_t chunkSize, Frame& frame, bool& hasImage) {
  if (chunkSize < kFrameHeaderBytes) return FrameRead::Bad;
  const size_t frameEnd = position_ + chunkSize;
  const uint8_t* header = bytes_ + position_;
  frame.x = 2 * littleEndian(header, 3);
  frame.y = 2 * littleEndian(header + 3, 3);
  frame.durationMs = littleEndian(header + 12, 3);
  frame.disposeToBackground = (header[15] & 1) != 0;
  frame.blend = (header[15] & 2) == 0;
  position_ += kFrameHeaderBytes;

  const size_t payloadStart = position_;
  const size_t payloadSize = chunkSize - kFrameHeaderBytes;
  if (remaining() < kChunkHeaderBytes || remaining() < payloadSize) return FrameRead::Bad;
  size_t alphaStart = 0;
  bool hasAlphaChunk = false;
  size_t imageStart = 0;
  size_t imageEnd = 0;
  for (bool done = false; !done;) {
    const size_t chunkStart = position_;
    const uint8_t* fourCc = nullptr;
    uint32_t size = 0;
    // Only a header that runs past the frame's chunk can lie beyond the
    // bytes come so far.
    if (chunkStart + kChunkHeaderBytes > available_) return FrameRead::NeedBytes;
    if (!readAnyChunkHeader(fourCc, size)) return FrameRead::Bad;
    const size_t chunkBytes = kChunkHeaderBytes + padded(size);
    const bool alphaChunk = isFourCc(fourCc, "ALPH");
    const bool imageChunk = isFourCc(fourCc, "VP8 ") || isFourCc(fourCc, "VP8L");
    // A lossless image carries its own alpha.
    if (hasAlphaChunk && isFourCc(fourCc, "VP8L")) return FrameRead::Bad;
    const bool partOfFrame = (alphaChunk && !hasAlphaChunk) || (imageChunk && !hasImage);
    // The demuxer refuses a frame whose parts run past its chunk.
    if (partOfFrame && chunkStart + chunkBytes > frameEnd) return FrameRead::Bad;
    if (alphaChunk && !hasAlphaChunk) {
      hasAlphaChunk = true;
      alphaStart = chunkStart;
      frame.hasAlpha = true;
      position_ = chunkStart + chunkBytes;
    } else if (imageChunk && !hasImage) {
      WebPBitstreamFeatures features;
      if (WebPGetFeatures(bytes_ + chunkStart, chunkBytes, &features) != VP8_STATUS_OK) return FrameRead::Bad;
      hasImage = true;
      frame.width = static_cast<uint32_t>(features.width);
      frame.height = static_cast<uint32_t>(features.height);
      frame.hasAlpha = frame.hasAlpha || features.has_alpha != 0;
      frame.lossy = features.format == 1;
      // Within the canvas, which the compositors take for granted.
      if (uint64_t{frame.x} + frame.width > header_.canvasWidth ||
          uint64_t{frame.y} + frame.height > header_.canvasHeight) {
        return FrameRead::Bad;
      }
      imageStart = chunkStart;
      imageEnd = chunkStart + chunkBytes;
      position_ = imageEnd;
    } else {
      position_ = chunkStart;
      done = true;
    }
    if (position_ == end_ || (position_ == frameEnd && hasImage)) {
      done = true;
    } else if (remaining() < kChunkHeaderBytes) {
      return FrameRead::Bad;
    }
  }
  if (position_ - payloadStart > payloadSize) return FrameRead::Bad;
  // An alpha chunk without an image makes an incomplete frame, which the
  // demuxer refuses in a whole file.
  if (hasAlphaChunk && !hasImage) return FrameRead::Bad;
  const size_t start = hasAlphaChunk ? alphaStart : imageStart;
  frame.bytes = bytes_ + start;
  frame.size = imageEnd - start;
  return FrameRead::Whole;
}
