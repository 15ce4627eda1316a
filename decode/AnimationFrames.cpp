#include "decode/AnimationFrames.h"

#include <webp/decode.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "pixels/Bitstream.h"
#include "pixels/YuvaPlanes.h"

namespace {

constexpr size_t kChunkHeaderBytes = 8;
constexpr size_t kRiffHeaderBytes = 12;
constexpr size_t kFrameHeaderBytes = 16;
// The largest chunk payload a RIFF container can declare.
constexpr uint32_t kMaxChunkPayload = ~0u - kChunkHeaderBytes - 1;

uint32_t littleEndian(const uint8_t* bytes, int count) {
  uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[i];
  return value;
}

bool isFourCc(const uint8_t* bytes, const char* fourCc) { return std::memcmp(bytes, fourCc, 4) == 0; }

// Reads the chunks of an animated WebP container as libwebp's demuxer does:
// the same cursor, the same tolerance for chunks it skips. Only containers
// that the demuxer accepted are walked, so any surprise answers false and
// the table comes from the demuxer instead.
class ContainerWalk {
 public:
  explicit ContainerWalk(const WebPData& image) : bytes_(image.bytes), size_(image.size) {}

  // Fills `frames` with at most `capacity` frames; false on any surprise.
  bool walk(Frame* frames, size_t capacity, size_t& count) {
    count = 0;
    if (size_ < kRiffHeaderBytes + kChunkHeaderBytes) return false;
    end_ = size_t{littleEndian(bytes_ + 4, 4)} + kChunkHeaderBytes;
    if (end_ > size_) return false;
    position_ = kRiffHeaderBytes;
    uint32_t vp8xSize = 0;
    if (!readChunkHeader("VP8X", vp8xSize)) return false;
    if (!skip(padded(vp8xSize))) return false;

    while (position_ != end_) {
      const uint8_t* fourCc = nullptr;
      uint32_t payloadSize = 0;
      if (!readAnyChunkHeader(fourCc, payloadSize)) return false;
      if (!isFourCc(fourCc, "ANMF")) {
        if (!skip(padded(payloadSize))) return false;
        continue;
      }
      Frame frame;
      bool hasImage = false;
      if (!readFrame(padded(payloadSize), frame, hasImage)) return false;
      if (!hasImage) continue;
      if (count == capacity) return false;
      frames[count++] = frame;
    }
    return true;
  }

 private:
  static uint32_t padded(uint32_t payloadSize) { return payloadSize + (payloadSize & 1); }
  size_t remaining() const { return end_ - position_; }

  bool skip(size_t count) {
    if (count > remaining()) return false;
    position_ += count;
    return true;
  }

  bool readAnyChunkHeader(const uint8_t*& fourCc, uint32_t& payloadSize) {
    if (remaining() < kChunkHeaderBytes) return false;
    fourCc = bytes_ + position_;
    payloadSize = littleEndian(bytes_ + position_ + 4, 4);
    position_ += kChunkHeaderBytes;
    return payloadSize <= kMaxChunkPayload && padded(payloadSize) <= remaining();
  }

  bool readChunkHeader(const char* expected, uint32_t& payloadSize) {
    const uint8_t* fourCc = nullptr;
    return readAnyChunkHeader(fourCc, payloadSize) && isFourCc(fourCc, expected);
  }

  // An ANMF chunk: its header, then an optional ALPH chunk and an image
  // chunk. Like the demuxer, the walk goes on right after the image chunk,
  // wherever the ANMF chunk says it ends.
  bool readFrame(uint32_t chunkSize, Frame& frame, bool& hasImage) {
    if (chunkSize < kFrameHeaderBytes) return false;
    const uint8_t* header = bytes_ + position_;
    frame.x = 2 * littleEndian(header, 3);
    frame.y = 2 * littleEndian(header + 3, 3);
    frame.durationMs = littleEndian(header + 12, 3);
    frame.disposeToBackground = (header[15] & 1) != 0;
    frame.blend = (header[15] & 2) == 0;
    position_ += kFrameHeaderBytes;

    const size_t payloadStart = position_;
    const size_t payloadSize = chunkSize - kFrameHeaderBytes;
    if (remaining() < kChunkHeaderBytes || remaining() < payloadSize) return false;
    size_t alphaStart = 0;
    bool hasAlphaChunk = false;
    size_t imageStart = 0;
    size_t imageEnd = 0;
    for (bool done = false; !done;) {
      const size_t chunkStart = position_;
      const uint8_t* fourCc = nullptr;
      uint32_t size = 0;
      if (!readAnyChunkHeader(fourCc, size)) return false;
      const size_t chunkBytes = kChunkHeaderBytes + padded(size);
      const bool alphaChunk = isFourCc(fourCc, "ALPH");
      const bool imageChunk = isFourCc(fourCc, "VP8 ") || isFourCc(fourCc, "VP8L");
      // A lossless image carries its own alpha.
      if (hasAlphaChunk && isFourCc(fourCc, "VP8L")) return false;
      if (alphaChunk && !hasAlphaChunk) {
        hasAlphaChunk = true;
        alphaStart = chunkStart;
        frame.hasAlpha = true;
        position_ = chunkStart + chunkBytes;
      } else if (imageChunk && !hasImage) {
        WebPBitstreamFeatures features;
        if (WebPGetFeatures(bytes_ + chunkStart, chunkBytes, &features) != VP8_STATUS_OK) return false;
        hasImage = true;
        frame.width = static_cast<uint32_t>(features.width);
        frame.height = static_cast<uint32_t>(features.height);
        frame.hasAlpha = frame.hasAlpha || features.has_alpha != 0;
        frame.lossy = features.format == 1;
        imageStart = chunkStart;
        imageEnd = chunkStart + chunkBytes;
        position_ = imageEnd;
      } else {
        position_ = chunkStart;
        done = true;
      }
      if (position_ == end_) {
        done = true;
      } else if (remaining() < kChunkHeaderBytes) {
        return false;
      }
    }
    if (position_ - payloadStart > payloadSize) return false;
    // An alpha chunk without an image makes an incomplete frame, which the
    // demuxer refuses in a whole file.
    if (hasAlphaChunk && !hasImage) return false;
    const size_t start = hasAlphaChunk ? alphaStart : imageStart;
    frame.bytes = bytes_ + start;
    frame.size = imageEnd - start;
    return true;
  }

  const uint8_t* bytes_;
  size_t size_;
  size_t end_ = 0;
  size_t position_ = 0;
};

Frame frameOf(const WebPIterator& iter) {
  Frame frame;
  frame.x = static_cast<uint32_t>(iter.x_offset);
  frame.y = static_cast<uint32_t>(iter.y_offset);
  frame.width = static_cast<uint32_t>(iter.width);
  frame.height = static_cast<uint32_t>(iter.height);
  frame.durationMs = static_cast<uint32_t>(iter.duration);
  frame.bytes = iter.fragment.bytes;
  frame.size = iter.fragment.size;
  frame.hasAlpha = iter.has_alpha != 0;
  frame.lossy = !isLosslessBitstream(iter.fragment.bytes, iter.fragment.size);
  frame.disposeToBackground = iter.dispose_method == WEBP_MUX_DISPOSE_BACKGROUND;
  frame.blend = iter.blend_method == WEBP_MUX_BLEND;
  return frame;
}

// The demuxer's frame `number`, counted from 1.
std::optional<Frame> demuxerFrame(const WebPDemuxer* demuxer, int number) {
  WebPIterator iter;
  if (!WebPDemuxGetFrame(demuxer, number, &iter)) return std::nullopt;
  const Frame frame = frameOf(iter);
  WebPDemuxReleaseIterator(&iter);
  return frame;
}

}  // namespace

AnimationFrames::AnimationFrames(std::unique_ptr<Frame[]> frames, size_t count, uint32_t canvasWidth,
                                 uint32_t canvasHeight)
    : frames_(std::move(frames)), count_(count), canvasWidth_(canvasWidth), canvasHeight_(canvasHeight) {
  completeWithKeyFramesAndEndTimes();
}

std::unique_ptr<Frame[]> AnimationFrames::allocate(size_t count) {
  return std::unique_ptr<Frame[]>(new (std::nothrow) Frame[std::max<size_t>(count, 1)]);
}

std::optional<AnimationFrames> AnimationFrames::of(const WebPData& image, const WebPDemuxer* demuxer) {
  std::optional<AnimationFrames> walked = byContainerWalk(image, demuxer);
  return walked ? std::move(walked) : byDemuxerIterator(demuxer);
}

std::optional<AnimationFrames> AnimationFrames::byContainerWalk(const WebPData& image,
                                                                const WebPDemuxer* demuxer) {
  const size_t count = WebPDemuxGetI(demuxer, WEBP_FF_FRAME_COUNT);
  std::unique_ptr<Frame[]> frames = allocate(count);
  if (frames == nullptr) return std::nullopt;
  size_t walked = 0;
  // Compared before key frames and end times are worked out, which the
  // demuxer's frames do not carry.
  const bool agrees = ContainerWalk(image).walk(frames.get(), count, walked) && walked == count &&
                      (count == 0 || (demuxerFrame(demuxer, 1) == frames[0] &&
                                      demuxerFrame(demuxer, static_cast<int>(count)) == frames[count - 1]));
  if (!agrees) return std::nullopt;
  return AnimationFrames(std::move(frames), count, WebPDemuxGetI(demuxer, WEBP_FF_CANVAS_WIDTH),
                         WebPDemuxGetI(demuxer, WEBP_FF_CANVAS_HEIGHT));
}

std::optional<AnimationFrames> AnimationFrames::byDemuxerIterator(const WebPDemuxer* demuxer) {
  const size_t count = WebPDemuxGetI(demuxer, WEBP_FF_FRAME_COUNT);
  std::unique_ptr<Frame[]> frames = allocate(count);
  if (frames == nullptr) return std::nullopt;
  WebPIterator iter;
  size_t filled = 0;
  for (int found = WebPDemuxGetFrame(demuxer, 1, &iter); found && filled < count;
       found = WebPDemuxNextFrame(&iter)) {
    frames[filled++] = frameOf(iter);
  }
  WebPDemuxReleaseIterator(&iter);
  return AnimationFrames(std::move(frames), filled, WebPDemuxGetI(demuxer, WEBP_FF_CANVAS_WIDTH),
                         WebPDemuxGetI(demuxer, WEBP_FF_CANVAS_HEIGHT));
}

bool AnimationFrames::coversCanvas(const Frame& frame) const {
  return frame.width == canvasWidth_ && frame.height == canvasHeight_;
}

// The key frame rule of libwebp's animation decoder, which decides both how
// a frame is composed and where composing may start.
void AnimationFrames::computeEndTimes() {
  int64_t end = 0;
  for (size_t i = 0; i < count_; ++i) {
    end = std::min<int64_t>(end + shownDurationMs(frames_[i]), INT32_MAX);
    frames_[i].endTimeMs = static_cast<int32_t>(end);
  }
}

void AnimationFrames::timeAsBrowsers(bool browsers) {
  browserTiming_ = browsers;
  computeEndTimes();
}

uint32_t AnimationFrames::shownDurationMs(const Frame& frame) const {
  // Browsers show frames this short for 100 ms: animations made for them
  // rely on it.
  constexpr uint32_t kShortest = 10;
  constexpr uint32_t kShownInstead = 100;
  return browserTiming_ && frame.durationMs <= kShortest ? kShownInstead : frame.durationMs;
}

void AnimationFrames::completeWithKeyFramesAndEndTimes() {
  computeEndTimes();
  for (size_t i = 0; i < count_; ++i) {
    Frame& frame = frames_[i];
    if (i == 0) {
      frame.keyFrame = true;
      continue;
    }
    const Frame& previous = frames_[i - 1];
    frame.keyFrame = ((!frame.hasAlpha || !frame.blend) && coversCanvas(frame)) ||
                     (previous.disposeToBackground && (coversCanvas(previous) || previous.keyFrame));
  }
}

size_t AnimationFrames::keyFrameAtOrBefore(size_t index) const {
  while (index > 0 && !frames_[index].keyFrame) --index;
  return index;
}
