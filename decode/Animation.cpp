#include "decode/Animation.h"

#include <algorithm>

#include "compose/Compositor.h"
#include "compose/ScaledCompositor.h"

std::unique_ptr<Animation> Animation::create(const WebPData& image, const WebPDemuxer* demuxer) {
  std::optional<AnimationFrames> frames = AnimationFrames::of(image, demuxer);
  if (!frames) return nullptr;
  std::unique_ptr<Compositor> compositor = Compositor::create(WebPDemuxGetI(demuxer, WEBP_FF_CANVAS_WIDTH),
                                                              WebPDemuxGetI(demuxer, WEBP_FF_CANVAS_HEIGHT));
  if (compositor == nullptr) return nullptr;
  return std::unique_ptr<Animation>(new Animation(std::move(*frames), std::move(compositor)));
}

std::unique_ptr<Animation> Animation::growing(uint32_t canvasWidth, uint32_t canvasHeight) {
  std::optional<AnimationFrames> frames = AnimationFrames::growing(canvasWidth, canvasHeight);
  if (!frames) return nullptr;
  std::unique_ptr<Compositor> compositor = Compositor::create(canvasWidth, canvasHeight);
  if (compositor == nullptr) return nullptr;
  return std::unique_ptr<Animation>(new Animation(std::move(*frames), std::move(compositor)));
}

Animation::Animation(AnimationFrames frames, std::unique_ptr<FrameCanvas> canvas)
    : frames_(std::move(frames)), canvas_(std::move(canvas)), changed_(canvas_->whole()) {
  countHeld();
}

void Animation::countHeld() {
  bytesHeld_ = frames_.size() * sizeof(Frame) + canvas_->bytesHeld(frames_.data(), frames_.size());
}

bool Animation::appendFrame(const Frame& frame) {
  if (!frames_.append(frame)) return false;
  countHeld();
  return true;
}

Animation::Shown Animation::showAt(uint32_t width, uint32_t height) {
  const uint32_t canvasWidth = frames_.canvasWidth();
  const uint32_t canvasHeight = frames_.canvasHeight();
  if (!ScaledCompositor::scalesHeight(canvasHeight, height)) return Shown::HeightTooFine;
  std::unique_ptr<FrameCanvas> canvas;
  if (width == canvasWidth && height == canvasHeight) {
    canvas = Compositor::create(width, height);
  } else {
    canvas = ScaledCompositor::create(canvasWidth, canvasHeight, width, height);
  }
  if (canvas == nullptr) return Shown::OutOfMemory;
  canvas_ = std::move(canvas);
  countHeld();
  // A new canvas is transparent: ready for the first frame only.
  position_ = 0;
  damaged_ = false;
  changed_ = canvas_->whole();
  return Shown::Yes;
}

void Animation::prepare(size_t index) {
  if (position_ == index) return;
  const size_t keyFrame = frames_.keyFrameAtOrBefore(index);
  if (position_ > index || position_ < keyFrame) restartAt(keyFrame);
  for (size_t i = position_; i < index; ++i) {
    draw(i);
    dispose(i);
  }
  position_ = index;
}

void Animation::restartAt(size_t keyFrame) {
  // A key frame that covers the canvas writes every pixel of it.
  if (!frames_.coversCanvas(frames_[keyFrame])) {
    canvas_->clear();
    changed_ = canvas_->whole();
  }
  position_ = keyFrame;
}

void Animation::dispose(size_t index) {
  const Frame& frame = frames_[index];
  if (!frame.disposeToBackground) return;
  canvas_->dispose(frame);
  changed_ = changed_.around(canvas_->areaOf(frame));
}

bool Animation::draw(size_t index) {
  const Frame& frame = frames_[index];
  // Every run from a key frame starts on the target-size canvas alone, so
  // that what a frame gives depends on its run only, played or sought.
  if (frame.keyFrame) canvas_->composeAtTargetSize();
  // A frame that fails draws within its rectangle too, or not at all.
  changed_ = changed_.around(canvas_->areaOf(frame));
  bool drawn = canvas_->draw(frame, index > 0 ? &frames_[index - 1] : nullptr, !damaged_);
  FrameCanvas* full = drawn && canvas_->keepsTooMuch() ? canvas_->composeAtFullSize() : nullptr;
  if (full != nullptr) {
    // The run before this frame, again, on the full-size canvas alone (a
    // frame that fails there drew nothing before either); then this frame
    // on both.
    for (size_t i = frames_.keyFrameAtOrBefore(index); i < index; ++i) {
      full->draw(frames_[i], i > 0 ? &frames_[i - 1] : nullptr, false);
      full->dispose(frames_[i]);
    }
    drawn = canvas_->draw(frame, index > 0 ? &frames_[index - 1] : nullptr, !damaged_);
  }
  if (drawn) return true;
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
  dispose(index);
  position_ = index + 1;
}
