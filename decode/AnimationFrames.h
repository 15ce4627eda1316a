// The frames of an animation as a table: where each frame's bitstream lies,
// its rectangle on the canvas, how it blends and is disposed, when it ends,
// and which frames are key frames (composable without any frame before).
//
// libwebp's demuxer looks each frame up from the start of its list, so
// walking an animation through it costs frames^2 steps. The table is built
// by one walk over the container that the demuxer has already accepted,
// following the demuxer's own reading of it, and is checked against the
// demuxer; should the two ever disagree, the table is built from the
// demuxer's iterator instead, slowly but exactly.
//
// The table points into the image's bytes, which must outlive it.
#pragma once

#include <webp/demux.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "compose/Frame.h"

class AnimationFrames {
 public:
  // The table of an animation that `demuxer` accepted over `image`: by the
  // container walk, or by the demuxer's iterator should the walk disagree.
  // Empty when there is no memory for it.
  static std::optional<AnimationFrames> of(const WebPData& image, const WebPDemuxer* demuxer);
  // The table by one walk over the container; empty when the walk meets
  // anything it does not expect, or disagrees with the demuxer's frame
  // count, first frame or last frame.
  static std::optional<AnimationFrames> byContainerWalk(const WebPData& image, const WebPDemuxer* demuxer);
  // The table as the demuxer's iterator reports each frame.
  static std::optional<AnimationFrames> byDemuxerIterator(const WebPDemuxer* demuxer);
  // A table that frames join one by one as a file arrives (see append).
  // Empty when there is no memory for it.
  static std::optional<AnimationFrames> growing(uint32_t canvasWidth, uint32_t canvasHeight);

  // Adds `frame` (as the container walk found it) after the last, with its
  // end time and whether it is a key frame; false when there is no memory
  // for it, and the table is then unchanged.
  bool append(const Frame& frame);

  // The image's bytes have moved from address `from` to `to`: every frame
  // points into them at the same offset.
  void rebase(uintptr_t from, uintptr_t to);

  size_t size() const { return count_; }
  const Frame& operator[](size_t index) const { return frames_[index]; }
  const Frame* data() const { return frames_.get(); }
  // The last key frame at or before `index`.
  size_t keyFrameAtOrBefore(size_t index) const;
  // With `browsers`, frames of 10 ms or less count as 100 ms, as browsers
  // show them, in the end times; without, durations are as stored.
  void timeAsBrowsers(bool browsers);
  // The duration a frame counts for under the current timing.
  uint32_t shownDurationMs(const Frame& frame) const;
  // Whether the frame covers the whole canvas.
  bool coversCanvas(const Frame& frame) const;
  uint32_t canvasWidth() const { return canvasWidth_; }
  uint32_t canvasHeight() const { return canvasHeight_; }

 private:
  AnimationFrames(std::unique_ptr<Frame[]> frames, size_t count, uint32_t canvasWidth, uint32_t canvasHeight);
  static std::unique_ptr<Frame[]> allocate(size_t count);
  void completeWithKeyFramesAndEndTimes();
  void computeEndTimes();
  // Sets frame `index`'s key frame flag from the frame before it.
  void markKeyFrame(size_t index);

  std::unique_ptr<Frame[]> frames_;
  size_t count_;
  // The frames there is room for; more than count_ only in a growing table.
  size_t capacity_;
  uint32_t canvasWidth_;
  uint32_t canvasHeight_;
  bool browserTiming_ = false;
};
