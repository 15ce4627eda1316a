// The frame of a still image: taken once, decoded into the caller's buffer
// or rows. libwebp's demuxer accepts a still only when its picture has the
// canvas size.
#pragma once

#include <webp/demux.h>

#include <cstddef>
#include <cstdint>
#include <optional>

#include "pixels/PixelRows.h"
#include "pixels/TargetSize.h"

class StillFrames {
 public:
  // Frames of the still that `demuxer` accepted; the demuxer must outlive
  // this.
  StillFrames(const WebPDemuxer* demuxer, unsigned int frameCount);
  StillFrames(const StillFrames&) = delete;
  StillFrames& operator=(const StillFrames&) = delete;
  ~StillFrames();

  bool hasNext();

  // Takes the next frame and decodes it into `dst`, at most `capacity`
  // bytes of tight RGBA rows. A null `dst` or no capacity takes the frame
  // without decoding it. `width` and `height` receive the picture's size
  // once its header reads (the target's, at a target size). A buffer that
  // holds the whole picture receives it
  // straight from libwebp, and is left cleared where the picture goes if
  // decoding fails part-way. False when the picture could not be decoded
  // whole.
  bool next(void* dst, unsigned int capacity, int& width, int& height);
  // Takes the next frame and decodes it into `height` rows at `rows`, each
  // `stride` bytes after the one before, laid out as `layout` says; rows
  // that fail part-way are left cleared. False when the picture could not
  // be decoded whole.
  bool nextInto(uint8_t* rows, size_t stride, PixelLayout layout, int& width, int& height);

  // Makes the first frame the next one again.
  void rewind() { nextFrameNumber_ = 1; }

  // Decodes from now on the target's region of the picture, scaled by
  // libwebp to the target's size as it decodes: no full-size picture is
  // made. `width` and `height` then report the target's size.
  void showAt(const TargetSize& target) { target_ = target; }

 private:
  // Takes the next frame and hands its bitstream to `decode` when there is
  // a destination; answers what `decode` answers (true without one).
  template <typename Decode>
  bool take(bool hasDestination, int& width, int& height, Decode decode);

  const WebPDemuxer* demuxer_;
  unsigned int frameCount_;
  // The demuxer's place in the frame list; its fragment points into the
  // image's bytes.
  WebPIterator iter_{};
  // The number, counted from 1, of the next frame to take.
  int nextFrameNumber_ = 1;
  std::optional<TargetSize> target_;
};
