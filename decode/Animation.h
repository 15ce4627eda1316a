// Plays an animation's frames on one canvas, in order or from any frame:
// the frame table, the compositor, and which frame the canvas is ready for.
//
// Between calls the canvas holds what the frames before the one it is ready
// for left, disposals included. Key frames start from a canvas that is transparent
// outside their rectangle: at the first frame the canvas is cleared, and
// every other key frame follows a disposal that left it so. That is what
// lets composing start at any key frame.
#pragma once

#include <webp/demux.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include "compose/FrameCanvas.h"
#include "decode/AnimationFrames.h"
#include "pixels/Area.h"

class Animation {
 public:
  // The animation that `demuxer` accepted over `image`, which must outlive
  // it. Null when there is no memory for its table and canvas, or when its
  // canvas is larger than libwebp would allocate.
  static std::unique_ptr<Animation> create(const WebPData& image, const WebPDemuxer* demuxer);
  // An animation on a canvas of that size whose frames join one by one as
  // its file arrives (see appendFrame). Null when there is no memory for it.
  static std::unique_ptr<Animation> growing(uint32_t canvasWidth, uint32_t canvasHeight);

  // Adds a frame after the last; false when there is no memory for it.
  bool appendFrame(const Frame& frame);
  // See AnimationFrames::rebase.
  void rebase(uintptr_t from, uintptr_t to) { frames_.rebase(from, to); }

  size_t frameCount() const { return frames_.size(); }
  const Frame& frame(size_t index) const { return frames_[index]; }
  // See AnimationFrames::timeAsBrowsers.
  void timeAsBrowsers(bool browsers) { frames_.timeAsBrowsers(browsers); }
  uint32_t shownDurationMs(size_t index) const { return frames_.shownDurationMs(frames_[index]); }

  // Makes the canvas hold what the frames before `index` leave: on from
  // where it stands when that is on the way, else from the last key frame
  // at or before `index`. Frames composed here are not reported.
  void prepare(size_t index);
  // Draws frame `index` on a canvas prepared for it; false when the frame
  // cannot be decoded (it then draws nothing, see Compositor::draw).
  //
  // Frames that do not blend are decoded straight onto the canvas. When one
  // of them fails part-way, the canvas is composed again from the last key
  // frame, and from then on such frames are decoded aside: a damaged
  // animation costs one extra composing at most.
  bool draw(size_t index);
  // Disposes frame `index` once it has been delivered: the canvas is then
  // prepared for the frame after it.
  void finish(size_t index);

  // Composes from now on at width x height (the canvas size: at full size),
  // on a new canvas, without the old one; the next frame is composed from
  // its key frame. Otherwise nothing changes: a height whose ratio to a tall
  // canvas's is too fine to average (see ScaledCompositor::scalesHeight),
  // or no memory.
  enum class Shown { Yes, HeightTooFine, OutOfMemory };
  Shown showAt(uint32_t width, uint32_t height);

  // The canvas composed so far.
  const FrameCanvas& canvas() const { return *canvas_; }
  // The canvas pixels that drawing, disposing and clearing may have changed
  // since the last call (the whole canvas at first and after showAt), as one
  // rectangle; the next call starts afresh.
  Area takeChanges() { return std::exchange(changed_, Area{}); }
  // What the animation may hold at most: its frame table, its canvas and
  // its largest scratch.
  size_t bytesHeld() const { return bytesHeld_; }

 private:
  Animation(AnimationFrames frames, std::unique_ptr<FrameCanvas> canvas);
  void countHeld();
  // Starts composing at `keyFrame`, whose canvas is transparent outside it.
  void restartAt(size_t keyFrame);
  void dispose(size_t index);

  AnimationFrames frames_;
  std::unique_ptr<FrameCanvas> canvas_;
  size_t bytesHeld_;
  // The frame the canvas is prepared for.
  size_t position_ = 0;
  // A frame decoded straight onto the canvas has failed.
  bool damaged_ = false;
  // See takeChanges.
  Area changed_;
};
