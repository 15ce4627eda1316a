// Image decoder: walks one still or animated WebP image, held in memory, frame
// by frame into a caller's RGBA buffer, and loops animations by their loop
// count. The façade that the Java bridge calls: the container walk and the
// compositor (Animation), the still path (StillFrames) and the pixel budget
// sit behind it.
//
// Frame buffer layout: RGBA, 8 bits per channel, not premultiplied, rows top
// to bottom without gaps; it should hold canvasWidth_ * canvasHeight_ * 4
// bytes. A smaller buffer receives only what fits.
//
// Memory: the encoded image, and for an animation its frame table, one
// canvas and a scratch as large as the largest frame that blends (allocated
// when first needed; after a damaged frame, at most the largest frame that
// is not a key frame, which bytesHeld counts). At a target size the canvas
// has the target size and the scratch takes any frame that libwebp does
// not scale itself (see ScaledCompositor); no full-size canvas is held.
//
// Threads: one decoder serves one thread at a time; its construction, calls
// and deletion must be serialised by the caller. Different decoders may be
// used on different threads at once.
#pragma once

#include <webp/decode.h>
#include <webp/demux.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "decode/Animation.h"
#include "decode/ContainerWalk.h"
#include "decode/DeliveryHistory.h"
#include "decode/StillFrames.h"
#include "decode/WebPHolders.h"
#include "pixels/ImageLimits.h"
#include "pixels/PageBuffer.h"
#include "pixels/PixelRows.h"
#include "pixels/TargetSize.h"

// What a decoder reports about its image and its last frame, as the Java info
// object receives it: unsigned values are kept bit for bit. `width` and
// `height` are those of the last frame requested (the canvas for animations),
// 0 before the first; `backgroundColor` is ARGB as libwebp reports it;
// `loopCount` 0 loops for ever; `timeStamp` is the end time in milliseconds of
// the last animation frame delivered, within its pass, held at INT32_MAX
// rather than wrapping.
struct WebPInfo {
  int32_t canvasWidth;
  int32_t canvasHeight;
  int32_t width;
  int32_t height;
  int32_t backgroundColor;
  int32_t loopCount;
  int32_t frameCount;
  int32_t timeStamp;
};

// One frame as the container describes it, in the image's own pixels, known
// without decoding anything.
struct FrameRecord {
  uint32_t x;
  uint32_t y;
  uint32_t width;
  uint32_t height;
  // As the file stores it, or as browsers show it (see timeAsBrowsers).
  uint32_t durationMs;
  // As the decoder reports it: the durations so far, held at INT32_MAX.
  int32_t endTimeMs;
  bool hasAlpha;
  bool lossless;
  bool blend;
  bool disposeToBackground;
  bool keyFrame;
};

class WebPInternal {
 public:
  static const char* const TAG;

  // Whether a refusal writes records: the error records of the log table
  // and a debug record with the reason in words, for callers that learn of
  // it only through the log; none where the caller hands the reason on as
  // an exception, so that it is not said twice.
  enum class RefusalRecords { Written, Left };

  // Takes ownership of `data`, a block from new[] of `size` bytes (null when
  // `size` is 0, or when there was no memory for the block: the decoder is
  // then refused for it). libwebp reads it in place for the decoder's whole life.
  // Bytes that libwebp cannot parse, an image over `limits` (a canvas over
  // the pixel budget, frames that ask for more work than the bytes allow),
  // and an animation that cannot be set up (as libwebp's animation decoder
  // would refuse it, or no memory for its canvas) give an inert decoder: no
  // frames, every reported value 0.
  WebPInternal(unsigned char* data, unsigned int size, const ImageLimits& limits = {},
               RefusalRecords records = RefusalRecords::Written);
  // A decoder over a new block of `size` bytes that `fill` writes: every
  // caller hands over a private copy of its image. Inert when the block
  // cannot be allocated.
  static std::unique_ptr<WebPInternal> overNewBlock(size_t size,
                                                    const std::function<void(unsigned char* block)>& fill,
                                                    const ImageLimits& limits = {},
                                                    RefusalRecords records = RefusalRecords::Written);
  // A decoder over a copy of `size` bytes at `bytes`.
  static std::unique_ptr<WebPInternal> overCopyOf(const uint8_t* bytes, size_t size,
                                                  const ImageLimits& limits = {},
                                                  RefusalRecords records = RefusalRecords::Written);
  // A decoder that takes its file in pieces as it arrives (see append):
  // an animation's frames come as soon as their bytes have, a still once it
  // has come whole. Its callers hear of a refusal from refusal(), so it
  // writes no records of one.
  static std::unique_ptr<WebPInternal> arriving(const ImageLimits& limits = {});
  WebPInternal(const WebPInternal&) = delete;
  WebPInternal& operator=(const WebPInternal&) = delete;
  virtual ~WebPInternal();

  // True when every bit of `flag` is set in the image's format flags.
  bool hasFlag(int flag) const;

  // No frames, every reported value 0: the bytes could not be used, or (for
  // a decoder that takes its file in pieces) no frame has come yet.
  bool inert() const { return animation_ == nullptr && still_ == nullptr; }

  // For a decoder made by arriving(): adds the next `size` bytes of the
  // file, and makes the frames they complete available (hasNextFrame, the
  // frame count). Bytes past the file's declared end are ignored. False
  // once the bytes have proved the file bad (refusal() says why, the frames
  // before stay available), or after finish().
  bool append(const uint8_t* bytes, size_t size);
  // No more bytes come: a file that has not come whole is refused as
  // truncated, after the frames it gave.
  void finish();
  // Whether more frames may come: a decoder made by arriving() whose file
  // has neither come whole nor been refused, nor been finished.
  bool awaitingBytes() const;
  // For a still that arrives in pieces: decodes the bytes come so far (on
  // from where the last call stopped) and copies the rows decoded from row
  // `fromRow` on (those before, a caller has had from an earlier call) into
  // `rows` (the picture's first row; the canvas width's pixels each, `stride`
  // bytes apart, laid out as `layout`); answers how many rows from the top
  // are decoded. 0 until the picture's header
  // has come (info() then reports its size), and for animations, whose
  // frames come whole. The first call sets aside a picture of the canvas's
  // size, which the decoder keeps.
  uint32_t rowsSoFar(uint8_t* rows, size_t stride, PixelLayout layout, uint32_t fromRow);

  // The bytes appended so far, and the file's length as its header
  // declares it (0 until its first 8 bytes have come).
  size_t bytesArrived() const;
  size_t bytesDeclared() const;

  // Why an inert decoder holds no image.
  enum class Refusal {
    None,
    NotWebP,           // bytes that libwebp cannot parse as a WebP image
    Truncated,         // a RIFF header that promises more bytes than there are
    OverPixelBudget,   // a canvas of more pixels than the limits allow
    OverWorkBudget,    // frames that ask for more work than the bytes allow
    AnimationRefused,  // an animation that libwebp's animation decoder would refuse
    OutOfMemory,       // no memory for the copy of the bytes, or for the canvas
  };
  Refusal refusal() const { return refusal_; }
  // Whether the decoder has refused its bytes (for an arriving file, maybe
  // after some frames).
  bool refused() const { return refusal_ != Refusal::None; }
  // The refusal in words, with what the image asked for ("the canvas of
  // 8192 x 8192 is more than the pixel budget of 67108864 pixels"); empty
  // when the decoder holds an image.
  const std::string& refusalText() const { return refusalText_; }

  bool hasNextFrame();

  // Delivers the next frame into `dst`, copying at most `capacity` bytes.
  // Counts the frame as taken even when `dst` is null or `capacity` is 0.
  // A still that fails part-way in a buffer that holds the whole picture
  // leaves the picture's bytes cleared (0). An animation frame that cannot
  // be decoded draws nothing, is delivered with its own end time and writes
  // an error record; the frames after it compose as usual.
  void nextFrame(void* dst, unsigned int capacity);

  // Delivers the next frame like nextFrame, into the shown height's rows of
  // the shown width's pixels at `rows`, each `stride` bytes after the one
  // before (at least 4 bytes a pixel), laid out as `layout` says (see
  // PixelLayout), in one pass. A still that fails part-way leaves its rows
  // cleared.
  void nextFrameInto(uint8_t* rows, size_t stride, PixelLayout layout);

  // Delivers the next frame like nextFrameInto, into rows that hold the
  // delivery `held` marks (see DeliveryHistory): only the pixels that may
  // have changed since are written, the whole frame when those rows are not
  // known to hold a delivery of this decoder at this size. Answers the
  // rectangle written (empty when nothing changed or no frame was left) and
  // marks `held` with this delivery.
  Area nextFrameRetained(uint8_t* rows, size_t stride, PixelLayout layout, DeliveryHistory::Mark& held);

  // Makes frame `index` (from 0) of the current pass the next one delivered,
  // with the pixels and end time that playing the pass gives it; after an
  // animation's last pass, it reopens that pass. The composing happens at
  // the next delivery, from the last key frame at or before `index` (or on
  // from the current frame when that is on the way). A still's only frame
  // is index 0. False, with nothing changed, when `index` is not a frame of
  // the image.
  bool seekToFrame(uint32_t index);

  // Why setTarget refused a target size.
  enum class TargetRefusal {
    None,
    NoImage,            // the bytes could not be used
    FrameDelivered,     // a frame was taken already
    OutOfRange,         // outside the canvas, empty, or larger than the region
    RegionOfAnimation,  // animations are scaled whole
    HeightTooFine,      // an animation's height and the target's reduce to over 65535 parts
    OutOfMemory,
  };
  // Shows every frame from now on at `target`: its region cut out of the
  // canvas and scaled down to its size, by libwebp for a still, by the
  // compositor for an animation. Only before the first frame is taken; a
  // later call replaces an earlier one. The whole canvas at its own size
  // brings back the full-size road. The information then reports the
  // target's size as the canvas and frame size.
  TargetRefusal setTarget(const TargetSize& target);
  // The whole canvas shown at width x height.
  TargetSize wholeCanvasAt(uint32_t width, uint32_t height) const {
    return {0, 0, canvasWidth_, canvasHeight_, width, height};
  }

  WebPInfo info() const;

  // With `browsers`, an animation's frames of 10 ms or less count as 100 ms,
  // as browsers show them, in every end time reported from now on (and in
  // the frame table's durations); without, durations are as stored. Stills
  // have no timing to change.
  void timeAsBrowsers(bool browsers) {
    if (animation_ != nullptr) animation_->timeAsBrowsers(browsers);
  }

  // Every frame of one pass as the container walk found it (a still's one
  // frame covers the canvas and lasts 0 ms); empty for an inert decoder.
  std::vector<FrameRecord> frameTable() const;

  // The payload of the image's first metadata chunk of kind `fourCc`
  // ("ICCP", "EXIF" or "XMP "), within the image's bytes; empty when there
  // is none, or the decoder is inert.
  struct Bytes {
    const uint8_t* data = nullptr;
    size_t size = 0;
  };
  Bytes metadataChunk(const char fourCc[4]) const;

  // Whether the frame last delivered lost pixels to a bitstream that could
  // not be decoded: a still left cleared, an animation frame that drew
  // nothing. False before the first frame.
  bool lastFrameDamaged() const { return lastFrameDamaged_; }

  // Native memory this decoder may hold at most, in bytes: what it holds
  // once every frame has been composed.
  size_t bytesHeld() const;

 private:
  // A decoder with no bytes yet, for arriving().
  WebPInternal() = default;
  // Takes the next animation frame and hands its canvas to `deliver`.
  template <typename Deliver>
  void nextAnimationFrame(Deliver deliver);
  // The file's bytes: data_, or an arriving file's block.
  const unsigned char* bytes() const {
    return data_ != nullptr ? data_.get() : arrival_ != nullptr ? arrival_->block.get() : nullptr;
  }
  // Sets the decoder up over the whole file in bytes().
  void open(const ImageLimits& limits);
  // After the last frame of a pass: the next pass, or the end.
  void endPass();
  // An arriving file: reads what has come; completes it once it is whole.
  void readArrived();
  void completeArrived();
  // Room in an arriving file's block for its first `bytes` bytes.
  bool makeRoom(size_t bytes);
  ContainerWalk::Found takeFrame(const Frame& frame);
  // Whether an image of this canvas and frame count is within `limits`;
  // keeps the refusal, and writes its error record, when it is not.
  bool withinLimits(const ImageLimits& limits, uint32_t width, uint32_t height, uint32_t frames);
  void refuse(Refusal refusal, std::string text);
  bool writesRefusalRecords() const { return refusalRecords_ == RefusalRecords::Written; }
  // Why libwebp's demuxer refused the bytes.
  void refuseUnparsable();

  // Members in the order they are built, released in reverse: everything
  // after data_ reads it.

  // The encoded image, from new[]; owned.
  std::unique_ptr<unsigned char[]> data_;
  // Bytes at data_.
  unsigned int size_ = 0;
  // libwebp's view of data_.
  WebPData webpData_{};
  // A file that arrives in pieces: its first bytes until its length is
  // known, the block of the bytes come so far (which grows, and may move,
  // as they come; size_ is the declared length), the walk over them, and
  // the limits it is held to.
  struct Arrival {
    std::vector<uint8_t> head;
    PageBuffer block;
    size_t arrived = 0;
    std::unique_ptr<ContainerWalk> walk;
    ImageLimits limits;
    // A still's rows so far: libwebp's incremental decoder, the picture it
    // decodes into, and the bytes it has been given.
    IncrementalDecoderHolder incremental;
    std::unique_ptr<uint8_t[]> picture;
    size_t fed = 0;
    // The bytes that must have come before the walk goes on: a frame that
    // waits for its work to be within the budget of the bytes come.
    uint64_t workWaitsFor = 0;
    bool animated = false;
    bool finished = false;
  };
  std::unique_ptr<Arrival> arrival_;
  // Container parser over webpData_. Null exactly when the decoder is inert
  // (unparsable, over the pixel budget, or an animation that could not be
  // set up).
  DemuxerHolder demux_;
  // Set for an animation: its frame table, canvas and compositor.
  std::unique_ptr<Animation> animation_;
  // Set for a still: its frame, taken through the demuxer.
  std::unique_ptr<StillFrames> still_;
  // Animation passes completed so far (counted only for a finite loop
  // count), and frames taken in the current pass, 0 to frameCount_.
  unsigned int loopIndex_ = 0;
  unsigned int frameIndex_ = 0;
  // A frame was taken: the target size can no longer change.
  bool started_ = false;
  Refusal refusal_ = Refusal::None;
  std::string refusalText_;
  RefusalRecords refusalRecords_ = RefusalRecords::Written;
  bool lastFrameDamaged_ = false;
  // The image's features as the demuxer reports them, all 0 when inert.
  unsigned int canvasWidth_ = 0;
  unsigned int canvasHeight_ = 0;
  unsigned int formatFlags_ = 0;
  unsigned int frameCount_ = 0;
  unsigned int loopCount_ = 0;
  unsigned int backgroundColor_ = 0;
  // The size frames are shown at: the canvas, or the target size.
  unsigned int shownWidth_ = 0;
  unsigned int shownHeight_ = 0;
  // What the deliveries at the shown size changed.
  DeliveryHistory history_;
  // The last frame requested: its size (the canvas for an animation) and,
  // for an animation, its end time in milliseconds within its pass.
  int width_ = 0;
  int height_ = 0;
  int timeStamp_ = 0;
};
