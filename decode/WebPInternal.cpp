#include "decode/WebPInternal.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "log/Logger.h"
#include "pixels/Bitstream.h"

const char* const WebPInternal::TAG = "WebPInternal";

WebPInternal::WebPInternal(unsigned char* data, unsigned int size, const ImageLimits& limits,
                           RefusalRecords records)
    : data_(data), size_(size), webpData_{data, size}, refusalRecords_(records) {
  open(limits);
}

void WebPInternal::open(const ImageLimits& limits) {
  // Nothing is kept until every check has passed: each early return below
  // leaves the decoder inert (no demuxer, every feature 0). The demuxer and
  // the frame table point into data_, which lives until the destructor.
  if (bytes() == nullptr && size_ > 0) {
    refuse(Refusal::OutOfMemory, "no memory for a copy of the image's " + std::to_string(size_) + " bytes");
    size_ = 0;
    webpData_ = WebPData{};
    return;
  }
  DemuxerHolder demux(WebPDemux(&webpData_));
  if (demux == nullptr) {
    refuseUnparsable();
    return;
  }

  const uint32_t canvasWidth = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH);
  const uint32_t canvasHeight = WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT);
  const uint32_t formatFlags = WebPDemuxGetI(demux.get(), WEBP_FF_FORMAT_FLAGS);
  const uint32_t frameCount = WebPDemuxGetI(demux.get(), WEBP_FF_FRAME_COUNT);
  // A still's picture has exactly the canvas size, so this covers it too.
  if (!withinLimits(limits, canvasWidth, canvasHeight, frameCount)) return;

  if ((formatFlags & ANIMATION_FLAG) != 0) {
    Logger::debug(TAG) << "animation webp\n";
    // Refused exactly where libwebp's animation decoder refuses: a container
    // whose headers its decoder rejects, or no memory for the canvas.
    WebPBitstreamFeatures features;
    std::unique_ptr<Animation> animation;
    if (WebPGetFeatures(bytes(), size_, &features) == VP8_STATUS_OK) {
      animation = Animation::create(webpData_, demux.get());
    }
    if (animation == nullptr || animation->frameCount() != frameCount) {
      // Without it no frame would ever come; announcing some would mislead.
      if (writesRefusalRecords()) Logger::error(TAG) << "animation decoder error\n";
      refuse(Refusal::AnimationRefused,
             "an animation of " + std::to_string(canvasWidth) + " x " + std::to_string(canvasHeight) +
                 " that cannot be set up: libwebp refuses its headers, or there is "
                 "no memory for its canvas");
      return;
    }
    animation_ = std::move(animation);
  } else {
    Logger::debug(TAG) << "normal webp width*height " << canvasWidth << "*" << canvasHeight;
    still_ = std::make_unique<StillFrames>(demux.get(), frameCount);
  }

  demux_ = std::move(demux);
  canvasWidth_ = canvasWidth;
  canvasHeight_ = canvasHeight;
  shownWidth_ = canvasWidth;
  shownHeight_ = canvasHeight;
  history_ = DeliveryHistory(Area::whole(canvasWidth, canvasHeight));
  formatFlags_ = formatFlags;
  frameCount_ = frameCount;
  loopCount_ = WebPDemuxGetI(demux_.get(), WEBP_FF_LOOP_COUNT);
  backgroundColor_ = WebPDemuxGetI(demux_.get(), WEBP_FF_BACKGROUND_COLOR);
}

std::unique_ptr<WebPInternal> WebPInternal::overNewBlock(
    size_t size, const std::function<void(unsigned char* block)>& fill, const ImageLimits& limits,
    RefusalRecords records) {
  unsigned char* block =
      size <= std::numeric_limits<unsigned int>::max() ? new (std::nothrow) unsigned char[size] : nullptr;
  // A decoder over no block of `size` bytes says it had no memory for them.
  if (block == nullptr) {
    return std::make_unique<WebPInternal>(
        nullptr, static_cast<unsigned int>(std::min<size_t>(size, UINT32_MAX)), limits, records);
  }
  if (size > 0) fill(block);
  return std::make_unique<WebPInternal>(block, static_cast<unsigned int>(size), limits, records);
}

std::unique_ptr<WebPInternal> WebPInternal::overCopyOf(const uint8_t* bytes, size_t size,
                                                       const ImageLimits& limits, RefusalRecords records) {
  return overNewBlock(
      size, [&](unsigned char* block) { std::memcpy(block, bytes, size); }, limits, records);
}

std::unique_ptr<WebPInternal> WebPInternal::arriving(const ImageLimits& limits) {
  std::unique_ptr<WebPInternal> decoder(new WebPInternal());
  decoder->refusalRecords_ = RefusalRecords::Left;
  decoder->arrival_ = std::make_unique<Arrival>();
  decoder->arrival_->limits = limits;
  return decoder;
}

bool WebPInternal::awaitingBytes() const {
  return arrival_ != nullptr && !arrival_->finished && !refused() &&
         (!arrival_->block || arrival_->arrived < size_);
}

size_t WebPInternal::bytesArrived() const { return arrival_ != nullptr ? arrival_->arrived : size_; }

size_t WebPInternal::bytesDeclared() const { return size_; }

bool WebPInternal::append(const uint8_t* bytes, size_t size) {
  if (!awaitingBytes()) return false;
  Arrival& arrival = *arrival_;
  constexpr size_t kRiffHeaderBytes = 12;
  constexpr size_t kFirstBlockBytes = size_t{64} << 10;
  if (!arrival.block) {
    // The file's length is in its first eight bytes, its kind in the next
    // four: until then the bytes wait aside.
    const size_t taken = std::min(size, kRiffHeaderBytes - arrival.head.size());
    arrival.head.insert(arrival.head.end(), bytes, bytes + taken);
    arrival.arrived += taken;
    bytes += taken;
    size -= taken;
    if (arrival.head.size() < kRiffHeaderBytes) return true;
    const uint8_t* head = arrival.head.data();
    const uint64_t declared =
        8 + (uint64_t{head[4]} | uint64_t{head[5]} << 8 | uint64_t{head[6]} << 16 | uint64_t{head[7]} << 24);
    if (std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WEBP", 4) != 0 || declared < 20 ||
        declared > std::numeric_limits<unsigned int>::max()) {
      refuse(Refusal::NotWebP, "not a WebP image that libwebp can read");
      return false;
    }
    // The block grows as bytes come, up to the declared length: a header
    // that declares far more than comes costs no more than what came.
    if (!arrival.block.grow(std::min<size_t>(declared, kFirstBlockBytes))) {
      refuse(Refusal::OutOfMemory, "no memory for the image's first bytes");
      return false;
    }
    std::memcpy(arrival.block.get(), head, kRiffHeaderBytes);
    size_ = static_cast<unsigned int>(declared);
    webpData_ = WebPData{arrival.block.get(), size_};
    arrival.walk = std::make_unique<ContainerWalk>(arrival.block.get());
  }
  const size_t taken = std::min(size, size_ - arrival.arrived);
  if (!makeRoom(arrival.arrived + taken)) {
    refuse(Refusal::OutOfMemory,
           "no memory for the image's " + std::to_string(arrival.arrived + taken) + " bytes");
    return false;
  }
  std::memcpy(arrival.block.get() + arrival.arrived, bytes, taken);
  arrival.arrived += taken;
  readArrived();
  return !refused();
}

bool WebPInternal::makeRoom(size_t bytes) {
  PageBuffer& block = arrival_->block;
  if (bytes <= block.size()) return true;
  // Twice the room each time: each byte moves a few times at most, and the
  // kernel moves pages, not bytes.
  const size_t room = std::min<size_t>(size_, std::max(bytes, block.size() * 2));
  const auto before = reinterpret_cast<uintptr_t>(block.get());
  if (!block.grow(room)) return false;
  const auto after = reinterpret_cast<uintptr_t>(block.get());
  if (after == before) return true;
  // Whatever points into the bytes follows them; libwebp's incremental
  // decoder is given the new place at its next update.
  webpData_ = WebPData{block.get(), size_};
  arrival_->walk->rebase(block.get());
  if (animation_ != nullptr) animation_->rebase(before, after);
  return true;
}

void WebPInternal::readArrived() {
  Arrival& arrival = *arrival_;
  constexpr size_t kKindBytes = 16;
  // A frame waits until the bytes come allow its work.
  if (arrival.arrived < kKindBytes || arrival.arrived < arrival.workWaitsFor) return;
  const uint8_t* bytes = arrival.block.get();
  const bool extended = std::memcmp(bytes + 12, "VP8X", 4) == 0;
  // The animation flag is in the VP8X chunk's first byte.
  constexpr size_t kFlagsAt = 20;
  if (extended && arrival.arrived <= kFlagsAt) return;
  arrival.animated = extended && (bytes[kFlagsAt] & ANIMATION_FLAG) != 0;
  if (!arrival.animated) {
    // A still's frame comes whole; its size, and its rows so far, before.
    if (canvasWidth_ == 0) {
      WebPBitstreamFeatures features;
      const VP8StatusCode status = WebPGetFeatures(bytes, arrival.arrived, &features);
      if (status == VP8_STATUS_OK) {
        const auto width = static_cast<uint32_t>(features.width);
        const auto height = static_cast<uint32_t>(features.height);
        if (!withinLimits(arrival.limits, width, height, 1)) return;
        canvasWidth_ = shownWidth_ = width;
        canvasHeight_ = shownHeight_ = height;
      } else if (status != VP8_STATUS_NOT_ENOUGH_DATA) {
        refuse(Refusal::NotWebP, "not a WebP image that libwebp can read");
        return;
      }
    }
    if (arrival.arrived == size_) completeArrived();
    return;
  }
  const ContainerWalk::Step step =
      arrival.walk->advance(arrival.arrived, [this](const Frame& frame) { return takeFrame(frame); });
  if (refused()) return;
  if (step == ContainerWalk::Step::Surprise) {
    refuse(Refusal::NotWebP, "the WebP file turns out malformed at byte " +
                                 std::to_string(arrival.walk->position()) + " of its " +
                                 std::to_string(size_));
  } else if (step == ContainerWalk::Step::Ended && arrival.arrived == size_) {
    // The walk skips what follows the last frame unread: the file is whole
    // only when every byte has come.
    completeArrived();
  }
}

ContainerWalk::Found WebPInternal::takeFrame(const Frame& frame) {
  Arrival& arrival = *arrival_;
  const ContainerWalk::Header& header = arrival.walk->header();
  const uint32_t width = animation_ != nullptr ? canvasWidth_ : header.canvasWidth;
  const uint32_t height = animation_ != nullptr ? canvasHeight_ : header.canvasHeight;
  const uint32_t frames = frameCount_ + 1;
  // Over the budget of the declared length, the file can never be taken;
  // over that of the bytes come so far, the frame waits for more.
  if (!withinLimits(arrival.limits, width, height, frames)) return ContainerWalk::Found::Refused;
  const uint64_t pixels = uint64_t{width} * height;
  if (!arrival.limits.withinWorkBudget(pixels, frames, arrival.arrived)) {
    arrival.workWaitsFor = arrival.limits.bytesFor(pixels, frames);
    return ContainerWalk::Found::Later;
  }
  if (animation_ == nullptr) {
    animation_ = Animation::growing(width, height);
    if (animation_ == nullptr) {
      refuse(Refusal::OutOfMemory,
             "no memory for a canvas of " + std::to_string(width) + " x " + std::to_string(height));
      return ContainerWalk::Found::Refused;
    }
    canvasWidth_ = width;
    canvasHeight_ = height;
    shownWidth_ = canvasWidth_;
    shownHeight_ = canvasHeight_;
    history_ = DeliveryHistory(Area::whole(canvasWidth_, canvasHeight_));
    formatFlags_ = header.flags;
    loopCount_ = header.loopCount;
    backgroundColor_ = header.backgroundColor;
  }
  if (!animation_->appendFrame(frame)) {
    refuse(Refusal::OutOfMemory, "no memory for the frame table");
    return ContainerWalk::Found::Refused;
  }
  ++frameCount_;
  return ContainerWalk::Found::Taken;
}

void WebPInternal::completeArrived() {
  if (!arrival_->animated) {
    open(arrival_->limits);
    if (inert()) canvasWidth_ = canvasHeight_ = shownWidth_ = shownHeight_ = 0;
    return;
  }
  // The whole file is in: libwebp's demuxer has the last word on it, as it
  // has on a file decoded whole, and the frames found on the way must be
  // the ones it finds.
  DemuxerHolder demux(WebPDemux(&webpData_));
  std::optional<AnimationFrames> whole =
      demux == nullptr ? std::nullopt : AnimationFrames::byContainerWalk(webpData_, demux.get());
  bool same = whole && whole->size() == frameCount_;
  for (size_t i = 0; same && i < frameCount_; ++i) same = (*whole)[i] == animation_->frame(i);
  if (!same) {
    refuse(Refusal::NotWebP, "the WebP file that has come whole is not one that libwebp can read as it came");
    return;
  }
  demux_ = std::move(demux);
  if (frameIndex_ == frameCount_ && frameCount_ > 0) endPass();
}

namespace {

// Where a lossy still's first partition ends (its headers, the partition and
// the sizes of the others), or the lossless bitstream starts: libwebp's
// incremental decoder is first given that much, so that it never holds a
// lossy picture whose partitions it has not set up (and then computes
// their places from null). SIZE_MAX while the bytes do not tell yet.
size_t firstPartitionEnd(const uint8_t* bytes, size_t arrived, size_t end) {
  constexpr size_t kChunkHeaderBytes = 8;
  constexpr size_t kFrameHeaderBytes = 10;
  constexpr size_t kPartitionSizesBytes = 3 * 7;
  for (size_t at = 12; at + kChunkHeaderBytes <= arrived;) {
    const uint8_t* chunk = bytes + at;
    const size_t payload = chunk[4] | chunk[5] << 8 | chunk[6] << 16 | size_t{chunk[7]} << 24;
    if (std::memcmp(chunk, "VP8L", 4) == 0) return at + kChunkHeaderBytes;
    if (std::memcmp(chunk, "VP8 ", 4) == 0) {
      const size_t data = at + kChunkHeaderBytes;
      if (data + 3 > arrived) return SIZE_MAX;
      const size_t firstPartition = (bytes[data] | bytes[data + 1] << 8 | size_t{bytes[data + 2]} << 16) >> 5;
      return std::min(end, data + kFrameHeaderBytes + firstPartition + kPartitionSizesBytes);
    }
    at += kChunkHeaderBytes + payload + (payload & 1);
  }
  return SIZE_MAX;
}

}  // namespace

uint32_t WebPInternal::rowsSoFar(uint8_t* rows, size_t stride, PixelLayout layout, uint32_t fromRow) {
  if (arrival_ == nullptr || arrival_->animated || canvasWidth_ == 0 || (refused() && inert())) return 0;
  Arrival& arrival = *arrival_;
  // Decoding waits until the bytes come allow a picture of this size.
  if (!arrival.limits.withinWorkBudget(uint64_t{canvasWidth_} * canvasHeight_, 1, arrival.arrived)) return 0;
  if (arrival.incremental == nullptr && arrival.arrived < size_ &&
      arrival.arrived < firstPartitionEnd(arrival.block.get(), arrival.arrived, size_)) {
    return 0;
  }
  const size_t pictureStride = size_t{canvasWidth_} * 4;
  const size_t pictureBytes = pictureStride * canvasHeight_;
  if (arrival.incremental == nullptr) {
    arrival.picture.reset(new (std::nothrow) uint8_t[pictureBytes]);
    if (arrival.picture == nullptr) return 0;
    arrival.incremental.reset(
        WebPINewRGB(MODE_RGBA, arrival.picture.get(), pictureBytes, static_cast<int>(pictureStride)));
    if (arrival.incremental == nullptr) {
      arrival.picture.reset();
      return 0;
    }
  }
  // libwebp reads on from where it stopped in the same, longer block.
  if (arrival.fed < arrival.arrived) {
    WebPIUpdate(arrival.incremental.get(), arrival.block.get(), arrival.arrived);
    arrival.fed = arrival.arrived;
  }
  int decodedRows = 0;
  if (WebPIDecGetRGB(arrival.incremental.get(), &decodedRows, nullptr, nullptr, nullptr) == nullptr) return 0;
  const auto done = static_cast<uint32_t>(std::clamp(decodedRows, 0, static_cast<int>(canvasHeight_)));
  if (done > fromRow) {
    copyRgbaRows(arrival.picture.get() + fromRow * pictureStride, pictureStride, rows + fromRow * stride,
                 stride, canvasWidth_, done - fromRow, layout);
  }
  return done;
}

void WebPInternal::finish() {
  if (arrival_ == nullptr || arrival_->finished) return;
  const bool whole = arrival_->block && arrival_->arrived == size_;
  arrival_->finished = true;
  if (whole || refused()) return;
  refuse(Refusal::Truncated, "the WebP file ends after " + std::to_string(arrival_->arrived) +
                                 (arrival_->block ? " of its " + std::to_string(size_) : std::string()) +
                                 " bytes");
}

// The members release in reverse order of construction: readers of data_
// before data_.
WebPInternal::~WebPInternal() = default;

bool WebPInternal::withinLimits(const ImageLimits& limits, uint32_t width, uint32_t height, uint32_t frames) {
  const std::string canvas = std::to_string(width) + " x " + std::to_string(height);
  if (!limits.withinPixelBudget(width, height)) {
    if (writesRefusalRecords()) {
      Logger::error(TAG) << "pixel budget exceeded width*height " << width << "*" << height << "\n";
    }
    refuse(Refusal::OverPixelBudget, "the canvas of " + canvas + " is more than the pixel budget of " +
                                         std::to_string(limits.pixelBudget) + " pixels");
    return false;
  }
  if (!limits.withinWorkBudget(uint64_t{width} * height, frames, size_)) {
    if (writesRefusalRecords()) {
      Logger::error(TAG) << "work budget exceeded width*height*frames " << width << "*" << height << "*"
                         << frames << " bytes " << size_ << "\n";
    }
    refuse(Refusal::OverWorkBudget, std::to_string(frames) + (frames == 1 ? " frame of " : " frames of ") +
                                        canvas + " are more work than the file's " + std::to_string(size_) +
                                        " bytes allow under the work budget");
    return false;
  }
  return true;
}

void WebPInternal::refuse(Refusal refusal, std::string text) {
  refusal_ = refusal;
  refusalText_ = std::move(text);
  if (writesRefusalRecords()) Logger::debug(TAG) << "image refused: " << refusalText_.c_str() << '\n';
}

void WebPInternal::refuseUnparsable() {
  constexpr size_t kRiffHeaderBytes = 12;
  const uint8_t* bytes = this->bytes();
  const bool riff = size_ >= kRiffHeaderBytes && std::memcmp(bytes, "RIFF", 4) == 0 &&
                    std::memcmp(bytes + 8, "WEBP", 4) == 0;
  const uint64_t declared = riff ? 8 + (uint64_t{bytes[4]} | uint64_t{bytes[5]} << 8 |
                                        uint64_t{bytes[6]} << 16 | uint64_t{bytes[7]} << 24)
                                 : 0;
  if (declared > size_) {
    refuse(Refusal::Truncated, "the WebP file ends after " + std::to_string(size_) + " of its " +
                                   std::to_string(declared) + " bytes");
  } else {
    refuse(Refusal::NotWebP, "not a WebP image that libwebp can read");
  }
}

bool WebPInternal::hasFlag(int flag) const {
  const unsigned int bits = static_cast<unsigned int>(flag);
  return (formatFlags_ & bits) == bits;
}

WebPInfo WebPInternal::info() const {
  return {static_cast<int32_t>(shownWidth_),
          static_cast<int32_t>(shownHeight_),
          width_,
          height_,
          static_cast<int32_t>(backgroundColor_),
          static_cast<int32_t>(loopCount_),
          static_cast<int32_t>(frameCount_),
          timeStamp_};
}

size_t WebPInternal::bytesHeld() const {
  // An arriving file's pages hold only what has come; a still's rows so far
  // hold a picture of its own.
  const size_t rowsPicture =
      arrival_ != nullptr && arrival_->picture != nullptr ? size_t{canvasWidth_} * canvasHeight_ * 4 : 0;
  const size_t bytes = arrival_ != nullptr ? std::max(arrival_->arrived, arrival_->block.size()) : size_;
  return sizeof(*this) + bytes + rowsPicture + (animation_ != nullptr ? animation_->bytesHeld() : 0);
}

std::vector<FrameRecord> WebPInternal::frameTable() const {
  std::vector<FrameRecord> table;
  if (inert()) return table;
  if (animation_ != nullptr) {
    table.reserve(frameCount_);
    for (unsigned int i = 0; i < frameCount_; ++i) {
      const Frame& frame = animation_->frame(i);
      table.push_back({frame.x, frame.y, frame.width, frame.height, animation_->shownDurationMs(i),
                       frame.endTimeMs, frame.hasAlpha, isLosslessBitstream(frame.bytes, frame.size),
                       frame.blend, frame.disposeToBackground, frame.keyFrame});
    }
    return table;
  }
  WebPIterator iter{};
  if (WebPDemuxGetFrame(demux_.get(), 1, &iter)) {
    table.push_back({0, 0, canvasWidth_, canvasHeight_, 0, 0, iter.has_alpha != 0,
                     isLosslessBitstream(iter.fragment.bytes, iter.fragment.size), false, false, true});
  }
  WebPDemuxReleaseIterator(&iter);
  return table;
}

WebPInternal::Bytes WebPInternal::metadataChunk(const char fourCc[4]) const {
  if (demux_ == nullptr) return {};
  WebPChunkIterator chunk{};
  Bytes found;
  if (WebPDemuxGetChunk(demux_.get(), fourCc, 1, &chunk)) found = {chunk.chunk.bytes, chunk.chunk.size};
  WebPDemuxReleaseChunkIterator(&chunk);
  return found;
}

bool WebPInternal::hasNextFrame() {
  if (inert()) return false;
  if (animation_ != nullptr) return frameIndex_ < frameCount_;
  return still_->hasNext();
}

void WebPInternal::nextFrame(void* dst, unsigned int capacity) {
  if (inert()) return;
  started_ = true;
  if (animation_ == nullptr) {
    lastFrameDamaged_ = !still_->next(dst, capacity, width_, height_);
    history_.delivered(Area::whole(shownWidth_, shownHeight_));
    return;
  }
  nextAnimationFrame([&](const FrameCanvas& canvas) {
    if (dst != nullptr && capacity != 0) canvas.copyTo(static_cast<uint8_t*>(dst), capacity);
  });
}

void WebPInternal::nextFrameInto(uint8_t* rows, size_t stride, PixelLayout layout) {
  if (inert()) return;
  started_ = true;
  if (animation_ == nullptr) {
    lastFrameDamaged_ = !still_->nextInto(rows, stride, layout, width_, height_);
    history_.delivered(Area::whole(shownWidth_, shownHeight_));
    return;
  }
  nextAnimationFrame(
      [&](const FrameCanvas& canvas) { canvas.copyRows(rows, stride, layout, canvas.whole()); });
}

Area WebPInternal::nextFrameRetained(uint8_t* rows, size_t stride, PixelLayout layout,
                                     DeliveryHistory::Mark& held) {
  if (inert()) return {};
  if (animation_ == nullptr) {
    // A still's frame is the whole picture, decoded straight into the rows.
    if (!still_->hasNext()) return {};
    nextFrameInto(rows, stride, layout);
    held = history_.latest();
    return Area::whole(shownWidth_, shownHeight_);
  }
  started_ = true;
  Area written;
  nextAnimationFrame([&](const FrameCanvas& canvas) {
    written = history_.changesSince(held);
    canvas.copyRows(rows, stride, layout, written);
    held = history_.latest();
  });
  return written;
}

WebPInternal::TargetRefusal WebPInternal::setTarget(const TargetSize& target) {
  if (inert()) return TargetRefusal::NoImage;
  if (started_) return TargetRefusal::FrameDelivered;
  const bool withinCanvas = target.regionWidth >= 1 && target.regionHeight >= 1 &&
                            uint64_t{target.regionX} + target.regionWidth <= canvasWidth_ &&
                            uint64_t{target.regionY} + target.regionHeight <= canvasHeight_;
  if (!withinCanvas || target.width < 1 || target.height < 1 || target.width > target.regionWidth ||
      target.height > target.regionHeight) {
    return TargetRefusal::OutOfRange;
  }
  if (animation_ != nullptr) {
    if (target.regionX != 0 || target.regionY != 0 || target.regionWidth != canvasWidth_ ||
        target.regionHeight != canvasHeight_) {
      return TargetRefusal::RegionOfAnimation;
    }
    switch (animation_->showAt(target.width, target.height)) {
      case Animation::Shown::HeightTooFine:
        return TargetRefusal::HeightTooFine;
      case Animation::Shown::OutOfMemory:
        return TargetRefusal::OutOfMemory;
      case Animation::Shown::Yes:
        break;
    }
  } else {
    still_->showAt(target);
  }
  shownWidth_ = target.width;
  shownHeight_ = target.height;
  // No destination holds a frame of the new size.
  history_ = DeliveryHistory(Area::whole(shownWidth_, shownHeight_));
  return TargetRefusal::None;
}

template <typename Deliver>
void WebPInternal::nextAnimationFrame(Deliver deliver) {
  width_ = static_cast<int>(shownWidth_);
  height_ = static_cast<int>(shownHeight_);
  // After the last pass no frame comes any more.
  if (frameIndex_ >= frameCount_) return;

  animation_->prepare(frameIndex_);
  const bool drawn = animation_->draw(frameIndex_);
  history_.delivered(animation_->takeChanges());
  lastFrameDamaged_ = !drawn;
  timeStamp_ = animation_->frame(frameIndex_).endTimeMs;
  if (!drawn) Logger::error(TAG) << "animation frame decode error " << frameIndex_ + 1 << "\n";
  deliver(animation_->canvas());
  animation_->finish(frameIndex_);

  ++frameIndex_;
  // At the last frame that has come, the next waits for its bytes; a file
  // that turned out bad, or was cut short, ends with the frames it gave.
  if (frameIndex_ != frameCount_ || awaitingBytes() || (arrival_ != nullptr && refused())) return;
  endPass();
}

void WebPInternal::endPass() {
  if (loopCount_ != 0) {
    ++loopIndex_;
    if (loopIndex_ >= loopCount_) {
      Logger::warn(TAG) << "animation stop loop " << loopCount_ << " frame count " << frameCount_;
      return;
    }
  }
  frameIndex_ = 0;
}

bool WebPInternal::seekToFrame(uint32_t index) {
  if (inert() || index >= frameCount_) return false;
  if (animation_ != nullptr) {
    frameIndex_ = index;
  } else {
    still_->rewind();
  }
  return true;
}
