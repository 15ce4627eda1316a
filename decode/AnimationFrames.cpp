/*
 * Builds the frame table by a container walk, by the demuxer's iterator, or by appending frames
 * one at a time. The first two routes fill an array in file order and pass it to the constructor,
 * which adds end times and key frame flags in passes from the first frame on. Appending does the
 * same work for one frame, from the frame before it. Both derived values build on the preceding
 * frame, so order matters throughout.
 */
#include "decode/AnimationFrames.h"

#include <webp/decode.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "decode/ContainerWalk.h"
#include "pixels/Bitstream.h"
#include "pixels/YuvaPlanes.h"

namespace {

// Leaves the end time and key frame flag alone: they depend on neighbouring frames, which one
// iterator position does not show.
Frame frameOf(const WebPIterator& iter) {
  Frame frame;
  frame.x = static_cast<uint32_t>(iter.x_offset);
  frame.y = static_cast<uint32_t>(iter.y_offset);
  frame.width = static_cast<uint32_t>(iter.width);
  frame.height = static_cast<uint32_t>(iter.height);
  frame.durationMs = static_cast<uint32_t>(iter.duration);
  frame.bytes = iter.fragment.bytes;
  frame.size = iter.fragment.size;
  frame.hasAlpha = iter.has_alpha != 0;
  // The iterator does not report the compression format, so it is read from the bitstream itself.
  frame.lossy = !isLosslessBitstream(iter.fragment.bytes, iter.fragment.size);
  frame.disposeToBackground = iter.dispose_method == WEBP_MUX_DISPOSE_BACKGROUND;
  frame.blend = iter.blend_method == WEBP_MUX_BLEND;
  return frame;
}

// The demuxer's frame `number`, counted from 1.
std::optional<Frame> demuxerFrame(const WebPDemuxer* demuxer, int number) {
  WebPIterator iter;
  if (!WebPDemuxGetFrame(demuxer, number, &iter)) return std::nullopt;
  const Frame frame = frameOf(iter);
  // The copied frame stays usable after the release, since its bytes lie in the image and not in
  // the iterator.
  WebPDemuxReleaseIterator(&iter);
  return frame;
}

}  // namespace

AnimationFrames::AnimationFrames(std::unique_ptr<Frame[]> frames, size_t count, uint32_t canvasWidth,
                                 uint32_t canvasHeight)
    : frames_(std::move(frames)),
      count_(count),
      capacity_(count),
      canvasWidth_(canvasWidth),
      canvasHeight_(canvasHeight) {
  completeWithKeyFramesAndEndTimes();
}

std::optional<AnimationFrames> AnimationFrames::growing(uint32_t canvasWidth, uint32_t canvasHeight) {
  constexpr size_t kFirstRoom = 16;
  std::unique_ptr<Frame[]> frames = allocate(kFirstRoom);
  if (frames == nullptr) return std::nullopt;
  AnimationFrames table(std::move(frames), 0, canvasWidth, canvasHeight);
  // The constructor took the count of 0 as the capacity; without this the first append would
  // allocate again.
  table.capacity_ = kFirstRoom;
  return table;
}

bool AnimationFrames::append(const Frame& frame) {
  if (count_ == capacity_) {
    // Twice the room each time: a file that arrives in pieces of any size
    // costs each frame one copy on average.
    const size_t capacity = std::max<size_t>(capacity_ * 2, 16);
    // Allocated before any member changes, so a failure leaves the old array, count and capacity
    // intact.
    std::unique_ptr<Frame[]> frames = allocate(capacity);
    if (frames == nullptr) return false;
    std::copy(frames_.get(), frames_.get() + count_, frames.get());
    frames_ = std::move(frames);
    capacity_ = capacity;
  }
  frames_[count_] = frame;
  // Summed in 64 bits and capped at INT32_MAX: after a frame ending at 120 ms, one shown for 40 ms
  // ends at 160.
  const int64_t before = count_ == 0 ? 0 : frames_[count_ - 1].endTimeMs;
  frames_[count_].endTimeMs =
      static_cast<int32_t>(std::min<int64_t>(before + shownDurationMs(frames_[count_]), INT32_MAX));
  markKeyFrame(count_);
  ++count_;
  return true;
}

std::unique_ptr<Frame[]> AnimationFrames::allocate(size_t count) {
  // At least one element is requested, so a null result means lack of memory even for an empty
  // table.
  return std::unique_ptr<Frame[]>(new (std::nothrow) Frame[std::max<size_t>(count, 1)]);
}

std::optional<AnimationFrames> AnimationFrames::of(const WebPData& image, const WebPDemuxer* demuxer) {
  std::optional<AnimationFrames> walked = byContainerWalk(image, demuxer);
  // The iterator is also tried when the walk failed for lack of memory.
  return walked ? std::move(walked) : byDemuxerIterator(demuxer);
}

std::optional<AnimationFrames> AnimationFrames::byContainerWalk(const WebPData& image,
                                                                const WebPDemuxer* demuxer) {
  const size_t count = WebPDemuxGetI(demuxer, WEBP_FF_FRAME_COUNT);
  std::unique_ptr<Frame[]> frames = allocate(count);
  if (frames == nullptr) return std::nullopt;
  size_t walked = 0;
  const auto add = [&](const Frame& frame) {
    // Stops a surplus frame before it is written past the array; the refusal ends the walk as a
    // surprise, so the table is rejected.
    if (walked == count) return ContainerWalk::Found::Refused;
    frames[walked++] = frame;
    return ContainerWalk::Found::Taken;
  };
  // Compared before key frames and end times are worked out, which the
  // demuxer's frames do not carry.
  const bool agrees = ContainerWalk(image.bytes).advance(image.size, add) == ContainerWalk::Step::Ended &&
                      walked == count &&
                      (count == 0 || (demuxerFrame(demuxer, 1) == frames[0] &&
                                      demuxerFrame(demuxer, static_cast<int>(count)) == frames[count - 1]));
  if (!agrees) return std::nullopt;
  return AnimationFrames(std::move(frames), count, WebPDemuxGetI(demuxer, WEBP_FF_CANVAS_WIDTH),
                         WebPDemuxGetI(demuxer, WEBP_FF_CANVAS_HEIGHT));
}

std::optional<AnimationFrames> AnimationFrames::byDemuxerIterator(const WebPDemuxer* demuxer) {
  const size_t count = WebPDemuxGetI(demuxer, WEBP_FF_FRAME_COUNT);
  std::unique_ptr<Frame[]> frames = allocate(count);
  if (frames == nullptr) return std::nullopt;
  WebPIterator iter;
  size_t filled = 0;
  // The bound keeps the writes inside the array, and the table's size is the number of frames
  // actually delivered, which may be below the declared count.
  for (int found = WebPDemuxGetFrame(demuxer, 1, &iter); found && filled < count;
       found = WebPDemuxNextFrame(&iter)) {
    frames[filled++] = frameOf(iter);
  }
  WebPDemuxReleaseIterator(&iter);
  return AnimationFrames(std::move(frames), filled, WebPDemuxGetI(demuxer, WEBP_FF_CANVAS_WIDTH),
                         WebPDemuxGetI(demuxer, WEBP_FF_CANVAS_HEIGHT));
}

bool AnimationFrames::coversCanvas(const Frame& frame) const {
  return frame.width == canvasWidth_ && frame.height == canvasHeight_;
}

// The key frame rule of libwebp's animation decoder, which decides both how
// a frame is composed and where composing may start.
void AnimationFrames::computeEndTimes() {
  int64_t end = 0;
  for (size_t i = 0; i < count_; ++i) {
    // Capping at every step keeps end times from ever decreasing. Stored durations 40, 0, 50 end
    // at 40, 40, 90; with browser timing they end at 40, 140, 190.
    end = std::min<int64_t>(end + shownDurationMs(frames_[i]), INT32_MAX);
    frames_[i].endTimeMs = static_cast<int32_t>(end);
  }
}

void AnimationFrames::timeAsBrowsers(bool browsers) {
  browserTiming_ = browsers;
  // Every end time is a running sum, so all are redone. Key frames do not depend on timing and
  // stay as they are.
  computeEndTimes();
}

uint32_t AnimationFrames::shownDurationMs(const Frame& frame) const {
  // Browsers show frames this short for 100 ms: animations made for them
  // rely on it.
  constexpr uint32_t kShortest = 10;
  constexpr uint32_t kShownInstead = 100;
  return browserTiming_ && frame.durationMs <= kShortest ? kShownInstead : frame.durationMs;
}

void AnimationFrames::completeWithKeyFramesAndEndTimes() {
  computeEndTimes();
  for (size_t i = 0; i < count_; ++i) markKeyFrame(i);
}

void AnimationFrames::markKeyFrame(size_t index) {
  Frame& frame = frames_[index];
  if (index == 0) {
    frame.keyFrame = true;
    return;
  }
  const Frame& previous = frames_[index - 1];
  // A frame is key when it replaces every canvas pixel, or when the disposal before it left the
  // canvas transparent. The latter holds if the previous frame covered the canvas, or was key
  // itself and so had nothing outside its rectangle. That flag must already be set, hence the
  // ascending order.
  frame.keyFrame = ((!frame.hasAlpha || !frame.blend) && coversCanvas(frame)) ||
                   (previous.disposeToBackground && (coversCanvas(previous) || previous.keyFrame));
}

// Works on integer addresses, so the old block need not exist any more: with from 1000 and to
// 5000, a frame at 1030 moves to 5030.
void AnimationFrames::rebase(uintptr_t from, uintptr_t to) {
  for (size_t i = 0; i < count_; ++i) {
    frames_[i].bytes =
        reinterpret_cast<const uint8_t*>(to + (reinterpret_cast<uintptr_t>(frames_[i].bytes) - from));
  }
}

// The first frame is always key, so the search ends there at the latest.
size_t AnimationFrames::keyFrameAtOrBefore(size_t index) const {
  while (index > 0 && !frames_[index].keyFrame) --index;
  return index;
}
