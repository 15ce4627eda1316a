// The frames of an animated WebP container, read from its chunks as
// libwebp's demuxer reads them: the same cursor, the same tolerance for
// chunks it skips. The walk goes as far as the bytes at hand allow and takes
// up again from there when more have come, so that a file that arrives in
// pieces is read once in all, whatever the pieces.
//
// Frames point into the image's bytes, which stay where they are: the walk
// is given more of the same block, never a new one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "compose/Frame.h"

class ContainerWalk {
 public:
  enum class Step {
    NeedBytes,  // every whole chunk so far is read; the next needs more bytes
    Ended,      // the container's last chunk is read
    Surprise,   // a chunk the walk does not expect, or one that cannot be right
  };

  // What the container's VP8X and first ANIM chunk say.
  struct Header {
    uint32_t flags = 0;
    uint32_t canvasWidth = 0;
    uint32_t canvasHeight = 0;
    uint32_t backgroundColor = 0xFFFFFFFF;
    uint32_t loopCount = 1;
    bool hasAnimationChunk = false;
  };

  explicit ContainerWalk(const uint8_t* bytes) : bytes_(bytes) {}

  // What `found` makes of a frame: takes it (the walk goes on), leaves it
  // for later (the walk stops before it and hands it over again at the next
  // call), or refuses it (the walk stops as at a surprise).
  enum class Found { Taken, Later, Refused };

  // Reads on within the first `available` bytes (no fewer than the call
  // before), handing each frame with an image to `found`, in order, as soon
  // as its chunk has come. After a surprise the walk answers Surprise for
  // good.
  Step advance(size_t available, const std::function<Found(const Frame&)>& found);

  // Known once the walk has started (the first 30 bytes), the animation's
  // part once a frame has been found.
  const Header& header() const { return header_; }
  bool started() const { return started_; }
  // The bytes have moved to `bytes`, the same in the same order: a block
  // that grew into a new place.
  void rebase(const uint8_t* bytes) { bytes_ = bytes; }
  // Where the walk stands: the bytes read whole so far.
  size_t position() const { return position_; }
  // The container's length as its header declares it; 0 until the header
  // has come.
  size_t declaredSize() const { return end_; }

 private:
  static uint32_t padded(uint32_t payloadSize) { return payloadSize + (payloadSize & 1); }
  size_t remaining() const { return end_ - position_; }
  bool start();
  bool skip(size_t count);
  bool readAnyChunkHeader(const uint8_t*& fourCc, uint32_t& payloadSize);
  enum class FrameRead { Whole, NeedBytes, Bad };
  FrameRead readFrame(uint32_t chunkSize, Frame& frame, bool& hasImage);

  const uint8_t* bytes_;
  Header header_;
  size_t end_ = 0;
  size_t position_ = 0;
  size_t available_ = 0;
  bool started_ = false;
  bool surprised_ = false;
};
