#include "Animation.h"

#include <algorithm>

std::unique_ptr<Animation> Animation::create(const WebPData& image, const WebPDemuxer* demuxer) {
  std::optional<AnimationFrames> frames = AnimationFrames::of(image, demuxer);
  if (!frames) return nullptr;
  std::unique_ptr<Compositor> compositor = Compositor::create(WebPDemuxGetI(demuxer, WEBP_FF_CANVAS_WIDTH),
                                                              WebPDemuxGetI(demuxer, WEBP_FF_CANVAS_HEIGHT));
  if (compositor == nullptr) return nullptr;
  return std::unique_ptr<Animation>(new Animation(std::move(*frames), std::move(compositor)));
}

namespace {

size_t largestScratchBytes(const AnimationFrames& frames) {
  size_t largest = 0;
  for (size_t i = 0; i < frames.size(); ++i) {
    if (!frames[i].keyFrame) largest = std::max(largest, size_t{frames[i].width} * frames[i].height * 4);
  }
  return largest;
}

}  // namespace

Animation::Animation(AnimationFrames frames, std::unique_ptr<Compositor> compositor)
    : frames_(std::move(frames)),
      compositor_(std::move(compositor)),
      bytesHeld_(frames_.size() * sizeof(AnimationFrame) + compositor_->canvasBytes() +
                 largestScratchBytes(frames_)) {}

void Animation::prepare(size_t index) {
  if (position_ == index) return;
  const size_t keyFrame = frames_.keyFrameAtOrBefore(index);
  if (position_ > index || position_ < keyFrame) restartAt(keyFrame);
  for (size_t i = position_; i < index; ++i) {
    draw(i);
    compositor_->dispose(frames_[i]);
  }
  position_ = index;
}

void Animation::restartAt(size_t keyFrame) {
  // A key frame that covers the canvas writes every pixel of it.
  if (!frames_.coversCanvas(frames_[keyFrame])) compositor_->clear();
  position_ = keyFrame;
}

bool Animation::draw(size_t index) {
  const AnimationFrame& frame = frames_[index];
  if (compositor_->draw(frame, index > 0 ? &frames_[index - 1] : nullptr, !damaged_)) return true;
  if (!damaged_ && !frame.keyFrame && !frame.blend) {
    // Its rectangle may hold part of it: compose what the frames before it
    // left, with every frame decoded aside from here on.
    damaged_ = true;
    restartAt(frames_.keyFrameAtOrBefore(index));
    prepare(index);
  }
  return false;
}

void Animation::finish(size_t index) {
  compositor_->dispose(frames_[index]);
  position_ = index + 1;
}
