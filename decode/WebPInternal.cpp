#include "WebPInternal.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

#include "Logger.h"
#include "PixelRows.h"

const char* const WebPInternal::TAG = "WebPInternal";

namespace {

// Bytes of an RGBA picture, in 64 bits so that no product can wrap.
uint64_t rgbaBytes(uint64_t width, uint64_t height) { return width * height * 4; }

void copyAtMost(void* dst, unsigned int capacity, const uint8_t* src, uint64_t srcBytes) {
  const uint64_t count = std::min<uint64_t>(capacity, srcBytes);
  std::memcpy(dst, src, static_cast<size_t>(count));
}

}  // namespace

WebPInternal::WebPInternal(unsigned char* data, unsigned int size) : data_(data), size_(size) {
  webpData_ = new WebPData{data_, size_};
  // Nothing is kept until every check has passed: each early return below
  // leaves the decoder inert (no demuxer, every feature 0). The demuxer and
  // the animation decoder point into data_, which lives until the destructor.
  WebPDemuxer* demux = WebPDemux(webpData_);
  if (demux == nullptr) return;

  const uint32_t canvasWidth = WebPDemuxGetI(demux, WEBP_FF_CANVAS_WIDTH);
  const uint32_t canvasHeight = WebPDemuxGetI(demux, WEBP_FF_CANVAS_HEIGHT);
  // A still's picture has exactly the canvas size, so this covers it too.
  if (!withinPixelBudget(canvasWidth, canvasHeight)) {
    WebPDemuxDelete(demux);
    return;
  }

  const uint32_t formatFlags = WebPDemuxGetI(demux, WEBP_FF_FORMAT_FLAGS);
  if ((formatFlags & ANIMATION_FLAG) != 0) {
    Logger::debug(TAG) << "animation webp\n";
    animDecoder_ = WebPAnimDecoderNew(webpData_, nullptr);
    if (animDecoder_ == nullptr) {
      // Without it no frame would ever come; announcing some would mislead.
      Logger::error(TAG) << "animation decoder error\n";
      WebPDemuxDelete(demux);
      return;
    }
    WebPAnimDecoderGetInfo(animDecoder_, &animInfo_);
  } else {
    Logger::debug(TAG) << "normal webp width*height " << canvasWidth << "*" << canvasHeight;
  }

  demux_ = demux;
  canvasWidth_ = canvasWidth;
  canvasHeight_ = canvasHeight;
  formatFlags_ = formatFlags;
  frameCount_ = WebPDemuxGetI(demux_, WEBP_FF_FRAME_COUNT);
  loopCount_ = WebPDemuxGetI(demux_, WEBP_FF_LOOP_COUNT);
  backgroundColor_ = WebPDemuxGetI(demux_, WEBP_FF_BACKGROUND_COLOR);
  nextFrameNumber_ = 1;
  iter_ = new WebPIterator{};
}

std::unique_ptr<WebPInternal> WebPInternal::overNewBlock(
    size_t size, const std::function<void(unsigned char* block)>& fill) {
  unsigned char* block =
      size <= std::numeric_limits<unsigned int>::max() ? new (std::nothrow) unsigned char[size] : nullptr;
  if (block == nullptr) return std::make_unique<WebPInternal>(nullptr, 0);
  if (size > 0) fill(block);
  return std::make_unique<WebPInternal>(block, static_cast<unsigned int>(size));
}

std::unique_ptr<WebPInternal> WebPInternal::overCopyOf(const uint8_t* bytes, size_t size) {
  return overNewBlock(size, [&](unsigned char* block) { std::memcpy(block, bytes, size); });
}

// Reverse order of construction: readers of data_ go before data_.
WebPInternal::~WebPInternal() {
  if (iter_ != nullptr) {
    WebPDemuxReleaseIterator(iter_);
    delete iter_;
  }
  WebPAnimDecoderDelete(animDecoder_);
  WebPDemuxDelete(demux_);
  delete webpData_;
  delete[] data_;
}

bool WebPInternal::withinPixelBudget(uint32_t width, uint32_t height) const {
  if (uint64_t{width} * height <= pixelBudget()) return true;
  Logger::error(TAG) << "pixel budget exceeded width*height " << width << "*" << height << "\n";
  return false;
}

bool WebPInternal::hasFlag(int flag) const {
  const unsigned int bits = static_cast<unsigned int>(flag);
  return (formatFlags_ & bits) == bits;
}

WebPInfo WebPInternal::info() const {
  return {static_cast<int32_t>(canvasWidth_),
          static_cast<int32_t>(canvasHeight_),
          width_,
          height_,
          static_cast<int32_t>(backgroundColor_),
          static_cast<int32_t>(loopCount_),
          static_cast<int32_t>(frameCount_),
          timeStamp_};
}

bool WebPInternal::hasNextFrame() {
  if (inert()) return false;
  if (hasFlag(ANIMATION_FLAG)) return frameIndex_ < animInfo_.frame_count;
  if (nextFrameNumber_ == 1) return true;
  // Past the last frame the iterator no longer stands on a frame, and asking
  // libwebp would find frame 1 again: no further frame is coming.
  if (nextFrameNumber_ < 1 || static_cast<unsigned int>(nextFrameNumber_) > frameCount_) {
    return false;
  }
  return WebPDemuxNextFrame(iter_) != 0;
}

void WebPInternal::nextFrame(void* dst, unsigned int capacity) {
  if (inert()) return;
  const bool hasDestination = dst != nullptr && capacity != 0;
  if (hasFlag(ANIMATION_FLAG)) {
    nextAnimationFrame([&](const uint8_t* canvas) {
      if (hasDestination)
        copyAtMost(dst, capacity, canvas, rgbaBytes(animInfo_.canvas_width, animInfo_.canvas_height));
    });
    return;
  }
  nextStillFrame(hasDestination, [&](const uint8_t* bytes, size_t size) {
    const uint64_t pictureBytes =
        rgbaBytes(static_cast<unsigned int>(width_), static_cast<unsigned int>(height_));
    if (capacity >= pictureBytes) {
      // Straight into the caller's buffer: no picture of libwebp's own to
      // allocate, touch and copy.
      auto* pixels = static_cast<uint8_t*>(dst);
      if (WebPDecodeRGBAInto(bytes, size, pixels, static_cast<size_t>(pictureBytes), width_ * 4) == nullptr) {
        // libwebp may have written some rows: leave no half picture behind.
        std::memset(pixels, 0, static_cast<size_t>(pictureBytes));
      }
      return;
    }
    uint8_t* picture = WebPDecodeRGBA(bytes, size, nullptr, nullptr);
    if (picture == nullptr) return;
    copyAtMost(dst, capacity, picture, pictureBytes);
    WebPFree(picture);
  });
}

void WebPInternal::nextFrameInto(uint8_t* rows, size_t stride, bool premultiply) {
  if (inert()) return;
  if (hasFlag(ANIMATION_FLAG)) {
    nextAnimationFrame([&](const uint8_t* canvas) {
      copyRgbaRows(canvas, size_t{animInfo_.canvas_width} * 4, rows, stride, animInfo_.canvas_width,
                   animInfo_.canvas_height, premultiply);
    });
    return;
  }
  nextStillFrame(true, [&](const uint8_t* bytes, size_t size) {
    // libwebp writes the rows at the given stride, premultiplied if asked.
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) return;
    config.output.colorspace = premultiply ? MODE_rgbA : MODE_RGBA;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = rows;
    config.output.u.RGBA.stride = static_cast<int>(stride);
    config.output.u.RGBA.size = stride * static_cast<size_t>(height_);
    if (WebPDecode(bytes, size, &config) != VP8_STATUS_OK) {
      for (int y = 0; y < height_; ++y) std::memset(rows + y * stride, 0, static_cast<size_t>(width_) * 4);
    }
    WebPFreeDecBuffer(&config.output);
  });
}

template <typename Deliver>
void WebPInternal::nextAnimationFrame(Deliver deliver) {
  uint8_t* canvas = nullptr;
  const bool gotFrame = WebPAnimDecoderGetNext(animDecoder_, &canvas, &timeStamp_) != 0;
  width_ = static_cast<int>(animInfo_.canvas_width);
  height_ = static_cast<int>(animInfo_.canvas_height);
  // The canvas is libwebp's, valid until the next call or reset below.
  if (gotFrame) deliver(canvas);

  ++frameIndex_;
  if (frameIndex_ != animInfo_.frame_count) return;

  if (animInfo_.loop_count != 0) {
    ++loopIndex_;
    if (loopIndex_ >= animInfo_.loop_count) {
      Logger::warn(TAG) << "animation stop loop " << animInfo_.loop_count << " frame count "
                        << animInfo_.frame_count;
      return;
    }
  }
  frameIndex_ = 0;
  WebPAnimDecoderReset(animDecoder_);
}

template <typename Decode>
void WebPInternal::nextStillFrame(bool hasDestination, Decode decode) {
  const int frameNumber = nextFrameNumber_++;
  // A missing frame leaves the iterator on an empty fragment, whose size
  // cannot be read below.
  WebPDemuxGetFrame(demux_, frameNumber, iter_);
  if (!hasDestination) return;
  const uint8_t* bytes = iter_->fragment.bytes;
  const size_t size = iter_->fragment.size;
  if (!WebPGetInfo(bytes, size, &width_, &height_)) return;
  decode(bytes, size);
}

std::atomic<uint64_t> WebPInternal::pixelBudget_{kDefaultPixelBudget};

uint64_t WebPInternal::pixelBudget() { return pixelBudget_.load(std::memory_order_relaxed); }

void WebPInternal::setPixelBudget(uint64_t pixels) { pixelBudget_.store(pixels, std::memory_order_relaxed); }

WebPInternal::Registry* const WebPInternal::internalMaps_ = new Registry;

WebPInternal* WebPInternal::get(int key) {
  const std::lock_guard<std::mutex> lock(internalMaps_->mutex);
  const auto entry = internalMaps_->entries.find(key);
  return entry == internalMaps_->entries.end() ? nullptr : entry->second.decoder;
}

void WebPInternal::put(int key, WebPInternal* decoder, jweak owner) {
  const std::lock_guard<std::mutex> lock(internalMaps_->mutex);
  internalMaps_->entries.emplace(key, Registration{decoder, owner});
}

void WebPInternal::remove(int key) {
  const std::lock_guard<std::mutex> lock(internalMaps_->mutex);
  internalMaps_->entries.erase(key);
}

WebPInternal::Registration WebPInternal::take(int key) {
  const std::lock_guard<std::mutex> lock(internalMaps_->mutex);
  const auto entry = internalMaps_->entries.find(key);
  if (entry == internalMaps_->entries.end()) return {};
  const Registration taken = entry->second;
  internalMaps_->entries.erase(entry);
  return taken;
}

std::vector<WebPInternal::Registration> WebPInternal::takeOrphans(const std::function<bool(jweak)>& gone) {
  std::vector<Registration> orphans;
  const std::lock_guard<std::mutex> lock(internalMaps_->mutex);
  for (auto entry = internalMaps_->entries.begin(); entry != internalMaps_->entries.end();) {
    if (entry->second.owner != nullptr && gone(entry->second.owner)) {
      orphans.push_back(entry->second);
      entry = internalMaps_->entries.erase(entry);
    } else {
      ++entry;
    }
  }
  return orphans;
}

size_t WebPInternal::registeredCount() {
  const std::lock_guard<std::mutex> lock(internalMaps_->mutex);
  return internalMaps_->entries.size();
}
