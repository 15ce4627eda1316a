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
  size_t start = position_;
  if (position_ > index || position_ < keyFrame) {
    start = keyFrame;
    // A key frame that covers the canvas writes every pixel of it.
    if (!frames_.coversCanvas(frames_[keyFrame])) compositor_->clear();
  }
  for (size_t i = start; i < index; ++i) {
    draw(i);
    compositor_->dispose(frames_[i]);
  }
  position_ = index;
}

bool Animation::draw(size_t index) {
  return compositor_->draw(frames_[index], index > 0 ? &frames_[index - 1] : nullptr);
}

void Animation::finish(size_t index) {
  compositor_->dispose(frames_[index]);
  position_ = index + 1;
}
