#include "DecoderScript.h"

#include <webp/demux.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "LibwebpAnimation.h"
#include "ScaledIdeal.h"
#include "decode/AnimationFrames.h"
#include "decode/DeliveryHistory.h"
#include "decode/WebPHolders.h"
#include "decode/WebPInternal.h"
#include "jni/DecoderRegistry.h"

namespace {

constexpr int kKey = 1;
// The one owner of the script's decoder, as a Java object would be.
const jweak kOwner = reinterpret_cast<jweak>(uintptr_t{1});

bool ownedByScript(jweak owner) { return owner == kOwner; }
// Frames compared with libwebp's per input: enough for every disposal and
// blending to meet, few enough to keep runs fast.
constexpr size_t kComparedFrames = 64;

enum Step : uint8_t {
  kAskForFrame,
  kFrameIntoCanvas,
  kFrameOneByteShort,
  kFrameWithoutCapacity,
  kFrameWithoutBuffer,
  kFrameIntoFewBytes,
  kFrameIntoPremultipliedRows,
  kFrameIntoStraightRows,
  kSeek,
  kHandOverAgain,
  kRelease,
  kSetTarget,
  kFrameIntoRetained,
  kTouchRetained,
  kStepKinds,
};

// A destination that keeps its pixels between deliveries, as RetainedFrame
// is: the rows, with slack after each, and the delivery they hold.
struct Retained {
  explicit Retained(PixelLayout rowLayout) : layout(rowLayout) {}

  PixelLayout layout;
  size_t stride = 0;
  std::vector<uint8_t> rows;
  DeliveryHistory::Mark held;
};

class ScriptRun {
 public:
  ScriptRun(const uint8_t* image, size_t size) : image_(image), size_(size) { handOver(); }
  ~ScriptRun() { DecoderRegistry::take(kKey, ownedByScript); }
  ScriptRun(const ScriptRun&) = delete;
  ScriptRun& operator=(const ScriptRun&) = delete;

  // Runs one step; answers how a retained destination differs from the
  // full frame, or "".
  std::string run(uint8_t step) {
    // As every entry point does: found and locked for the step.
    const DecoderRegistry::Entry entry = DecoderRegistry::find(kKey, ownedByScript);
    std::unique_lock<std::mutex> lock;
    if (entry != nullptr) lock = std::unique_lock<std::mutex>(entry->lock());
    WebPInternal* decoder = entry != nullptr ? entry->decoder() : nullptr;
    const Step kind = static_cast<Step>(step % kStepKinds);
    // The twin takes every frame the decoder takes, full size or not.
    if (twin_ != nullptr && kind >= kFrameIntoCanvas && kind <= kFrameIntoStraightRows)
      twin_->nextFrame(nullptr, 0);
    switch (kind) {
      case kAskForFrame:
        if (decoder != nullptr) decoder->hasNextFrame();
        break;
      case kFrameIntoCanvas:
        deliver(decoder, canvasBytes());
        break;
      case kFrameOneByteShort:
        deliver(decoder, canvasBytes() > 0 ? canvasBytes() - 1 : 0);
        break;
      case kFrameWithoutCapacity:
        if (decoder != nullptr) decoder->nextFrame(frame_.data(), 0);
        break;
      case kFrameWithoutBuffer:
        if (decoder != nullptr) decoder->nextFrame(nullptr, 0);
        break;
      case kFrameIntoFewBytes:
        deliver(decoder, 1 + (step / kStepKinds) * 4u);
        break;
      case kFrameIntoPremultipliedRows:
      case kFrameIntoStraightRows:
        deliverIntoRows(decoder, step % kStepKinds == kFrameIntoPremultipliedRows);
        break;
      case kSeek:
        if (decoder != nullptr) decoder->seekToFrame(step / kStepKinds);
        if (twin_ != nullptr) twin_->seekToFrame(step / kStepKinds);
        break;
      case kHandOverAgain:
        if (lock.owns_lock()) lock.unlock();
        handOver();
        break;
      case kRelease:
        if (lock.owns_lock()) lock.unlock();
        DecoderRegistry::take(kKey, ownedByScript);
        twin_.reset();
        break;
      case kSetTarget:
        if (decoder != nullptr) setTarget(*decoder, step / kStepKinds);
        break;
      case kFrameIntoRetained:
        if (decoder != nullptr) return deliverRetained(*decoder, retained_[(step / kStepKinds) % 2]);
        break;
      case kTouchRetained: {
        // Someone else drew on it, and said so.
        Retained& touched = retained_[(step / kStepKinds) % 2];
        std::fill(touched.rows.begin(), touched.rows.end(), static_cast<uint8_t>(step));
        touched.held = {};
        break;
      }
      case kStepKinds:
        break;
    }
    return "";
  }

  // What an application does: every frame while there are frames, a few
  // dozen at most, then once more past the end.
  void walk() {
    for (int delivery = 0; delivery < 32; ++delivery) {
      const DecoderRegistry::Entry entry = DecoderRegistry::find(kKey, ownedByScript);
      if (entry == nullptr) break;
      const std::lock_guard<std::mutex> lock(entry->lock());
      if (!entry->decoder()->hasNextFrame()) break;
      deliver(entry->decoder(), canvasBytes());
    }
    run(kFrameIntoCanvas);
    run(kFrameWithoutBuffer);
    run(kAskForFrame);
  }

 private:
  // Over a private copy, as the Java bridge hands it over.
  void handOver() {
    auto entry = std::make_shared<DecoderEntry>(WebPInternal::overCopyOf(image_, size_, kFuzzLimits),
                                                std::make_unique<WeakOwner>(nullptr, kOwner));
    const WebPInfo info = entry->decoder()->info();
    DecoderRegistry::replace(kKey, std::move(entry), ownedByScript);
    twin_ = WebPInternal::overCopyOf(image_, size_, kFuzzLimits);
    resize(static_cast<uint32_t>(info.canvasWidth), static_cast<uint32_t>(info.canvasHeight));
  }

  // Buffers for frames of width x height; the retained destinations keep
  // what they hold, which no delivery of the new size is known to match.
  void resize(uint32_t width, uint32_t height) {
    width_ = width;
    height_ = height;
    frame_.assign(size_t{width_} * height_ * 4, 0);
    for (Retained& destination : retained_) {
      destination.stride = size_t{width_} * 4 + 8;
      destination.rows.resize(destination.stride * height_, 0x5A);
    }
  }

  // The next frame into a retained destination, and the twin's full frame:
  // the two must be equal, and every pixel that changed must lie in the
  // rectangle written.
  std::string deliverRetained(WebPInternal& decoder, Retained& destination) {
    if (twin_ == nullptr || frame_.empty()) return "";
    const bool twinHasFrame = twin_->hasNextFrame();
    if (decoder.hasNextFrame() != twinHasFrame) return "the twin decoder and the retained one part ways";
    if (!twinHasFrame) return "";
    const std::vector<uint8_t> before = destination.rows;
    const Area written = decoder.nextFrameRetained(destination.rows.data(), destination.stride,
                                                   destination.layout, destination.held);
    std::vector<uint8_t> full(frame_.size());
    twin_->nextFrameInto(full.data(), size_t{width_} * 4, destination.layout);
    for (uint32_t y = 0; y < height_; ++y) {
      const uint8_t* row = destination.rows.data() + y * destination.stride;
      if (std::memcmp(row, full.data() + size_t{y} * width_ * 4, size_t{width_} * 4) != 0) {
        return "a retained destination differs from the full frame in row " + std::to_string(y);
      }
      for (uint32_t x = 0; x < width_; ++x) {
        const size_t at = y * destination.stride + size_t{x} * 4;
        if (std::memcmp(&before[at], &destination.rows[at], 4) != 0 && !written.contains({x, y, 1, 1})) {
          return "a retained destination changed outside the rectangle written, at row " + std::to_string(y);
        }
      }
    }
    return "";
  }

  // A size from 1 x 1 up to the canvas, chosen by `choice`; from then on the
  // buffers follow the size the decoder reports.
  void setTarget(WebPInternal& decoder, uint32_t choice) {
    if (width_ == 0 || height_ == 0) return;
    const uint32_t width = 1 + choice % width_;
    const uint32_t height = 1 + (choice * 7) % height_;
    if (decoder.setTarget(decoder.wholeCanvasAt(width, height)) != WebPInternal::TargetRefusal::None) return;
    if (twin_ != nullptr) twin_->setTarget(twin_->wholeCanvasAt(width, height));
    resize(width, height);
  }

  size_t canvasBytes() const { return frame_.size(); }

  // Hands over a buffer of exactly `capacity` bytes, so that the sanitizers
  // see any write past it.
  void deliver(WebPInternal* decoder, size_t capacity) {
    if (decoder == nullptr) return;
    if (capacity > frame_.size()) capacity = frame_.size();
    std::vector<uint8_t> exact(capacity);
    decoder->nextFrame(capacity > 0 ? exact.data() : frame_.data(), static_cast<unsigned int>(capacity));
  }

  // Rows of the canvas size with a few bytes of slack each, as a bitmap has.
  void deliverIntoRows(WebPInternal* decoder, bool premultiply) {
    if (decoder == nullptr || frame_.empty()) return;
    const size_t stride = size_t{width_} * 4 + 8;
    std::vector<uint8_t> rows(stride * height_);
    decoder->nextFrameInto(rows.data(), stride, rgbaLayout(premultiply));
  }

  const uint8_t* image_;
  size_t size_;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  std::vector<uint8_t> frame_;
  // A decoder over the same image that takes every step the registry's
  // decoder takes, delivering full frames to check retained ones against.
  std::unique_ptr<WebPInternal> twin_;
  Retained retained_[2] = {Retained(PixelLayout::Rgba), Retained(PixelLayout::PremultipliedRgba)};
};

// The frames of one pass at a target size chosen by the image's bytes: valid
// premultiplied pixels, a target pixel that no frame reached between two
// deliveries unchanged, and a seek to the last frame giving what play gave.
std::string differencesAtTargetSize(const uint8_t* image, size_t size, const AnimationFrames& frames,
                                    size_t count) {
  if (count == 0) return "";
  const uint32_t width = frames.canvasWidth();
  const uint32_t height = frames.canvasHeight();
  // Named apart: a lambda may not capture a structured binding before C++20.
  const ChosenTarget chosen = targetSizeChosenBy(image, size, width, height);
  const uint32_t targetWidth = chosen.width;
  const uint32_t targetHeight = chosen.height;
  WebPInternal::TargetRefusal refusal = WebPInternal::TargetRefusal::None;
  auto decoderAt = [&] {
    auto decoder = WebPInternal::overCopyOf(image, size, kFuzzLimits);
    refusal = decoder->setTarget(decoder->wholeCanvasAt(targetWidth, targetHeight));
    return decoder;
  };
  auto player = decoderAt();
  // A very tall canvas takes only heights of a coarse enough ratio.
  if (refusal == WebPInternal::TargetRefusal::HeightTooFine) return "";
  if (refusal != WebPInternal::TargetRefusal::None) return "a target size within the canvas refused";
  const size_t rowBytes = size_t{targetWidth} * 4;
  std::vector<uint8_t> before;
  std::vector<uint8_t> after(rowBytes * targetHeight);
  for (size_t i = 0; i < count; ++i) {
    player->nextFrameInto(after.data(), rowBytes, PixelLayout::PremultipliedRgba);
    for (size_t p = 0; p < after.size(); p += 4) {
      if (std::max({after[p], after[p + 1], after[p + 2]}) > after[p + 3]) {
        return "frame " + std::to_string(i) + " at a target size: a colour above its alpha";
      }
    }
    if (i > 0 && firstChangeNoFrameReached(before, after, frames[i], frames[i - 1], width, height,
                                           targetWidth, targetHeight) >= 0) {
      return "frame " + std::to_string(i) + " at a target size changed a pixel no frame reached";
    }
    before = after;
  }
  auto seeker = decoderAt();
  seeker->seekToFrame(static_cast<uint32_t>(count - 1));
  seeker->nextFrameInto(after.data(), rowBytes, PixelLayout::PremultipliedRgba);
  if (after != before) return "a seek at a target size differs from play";
  return "";
}

// The frames of one pass, through both roads, against libwebp's animation
// decoder; and the frame table against the demuxer's frame list.
std::string differencesFromLibwebp(const uint8_t* image, size_t size) {
  const WebPData data{image, size};
  const DemuxerHolder demuxer(WebPDemux(&data));
  if (demuxer == nullptr) return "";
  const uint64_t width = WebPDemuxGetI(demuxer.get(), WEBP_FF_CANVAS_WIDTH);
  const uint64_t height = WebPDemuxGetI(demuxer.get(), WEBP_FF_CANVAS_HEIGHT);
  const bool animated = (WebPDemuxGetI(demuxer.get(), WEBP_FF_FORMAT_FLAGS) & ANIMATION_FLAG) != 0;
  const uint64_t frames = WebPDemuxGetI(demuxer.get(), WEBP_FF_FRAME_COUNT);
  // The decoder refuses what is over its limits, where libwebp would go on.
  if (!animated || !kFuzzLimits.withinPixelBudget(width, height) ||
      !kFuzzLimits.withinWorkBudget(width * height, frames, size)) {
    return "";
  }

  const std::optional<AnimationFrames> walked = AnimationFrames::byContainerWalk(data, demuxer.get());
  const std::optional<AnimationFrames> iterated = AnimationFrames::byDemuxerIterator(demuxer.get());
  if (!walked) return "the container walk refused a container that the demuxer accepted";
  if (!iterated || walked->size() != iterated->size()) return "the frame tables differ in length";
  for (size_t i = 0; i < walked->size(); ++i) {
    if (!((*walked)[i] == (*iterated)[i])) return "the frame tables differ at frame " + std::to_string(i);
  }

  // libwebp's end times wrap past INT_MAX (undefined behaviour there), so
  // only frames that end before it are compared.
  size_t compared = std::min(kComparedFrames, walked->size());
  while (compared > 0 && (*walked)[compared - 1].endTimeMs == INT32_MAX) --compared;
  WebPAnimDecoder* oracle = WebPAnimDecoderNew(&data, nullptr);
  const bool libwebpAccepts = oracle != nullptr;
  WebPAnimDecoderDelete(oracle);
  const std::vector<OracleFrame> expected = libwebpFrames(image, size, 1, compared);

  for (const bool rows : {false, true}) {
    auto decoder = WebPInternal::overCopyOf(image, size, kFuzzLimits);
    if (decoder->inert() == libwebpAccepts) {
      return libwebpAccepts ? "refused an animation that libwebp accepts"
                            : "accepted an animation libwebp refuses";
    }
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    std::vector<uint8_t> canvas(rowBytes * height);
    for (size_t i = 0; i < expected.size(); ++i) {
      if (rows) {
        decoder->nextFrameInto(canvas.data(), rowBytes, PixelLayout::PremultipliedRgba);
      } else {
        decoder->nextFrame(canvas.data(), static_cast<unsigned int>(canvas.size()));
      }
      const std::string difference = firstDifference(
          rows ? premultiplied(expected[i].rgba) : expected[i].rgba, canvas, static_cast<uint32_t>(width));
      const std::string road = rows ? " (premultiplied rows)" : "";
      if (!difference.empty()) return "frame " + std::to_string(i) + road + ": " + difference;
      if (decoder->info().timeStamp != expected[i].timestamp) return "end time of frame " + std::to_string(i);
    }
  }
  return libwebpAccepts ? differencesAtTargetSize(image, size, *walked, compared) : "";
}

// The frames of one pass (at most kComparedFrames) that `decoder` has ready.
void takeReadyFrames(WebPInternal& decoder, std::vector<std::vector<uint8_t> >& frames) {
  while (frames.size() < kComparedFrames && frames.size() < static_cast<size_t>(decoder.info().frameCount) &&
         decoder.hasNextFrame()) {
    const WebPInfo info = decoder.info();
    std::vector<uint8_t> frame(size_t{static_cast<uint32_t>(info.canvasWidth)} * info.canvasHeight * 4);
    decoder.nextFrame(frame.data(), static_cast<unsigned int>(frame.size()));
    frames.push_back(std::move(frame));
  }
}

// The image arriving in pieces whose lengths the script's bytes choose (or
// the image's own, without a script): every frame it gives must be the whole
// file's, all of them when the whole file is accepted, and a file that the
// whole road refuses must be refused by the end at the latest.
std::string differencesWhenArriving(const uint8_t* image, size_t size, const uint8_t* script,
                                    size_t scriptLength) {
  auto whole = WebPInternal::overCopyOf(image, size, kFuzzLimits);
  std::vector<std::vector<uint8_t> > expected;
  if (!whole->inert()) takeReadyFrames(*whole, expected);

  auto arriving = WebPInternal::arriving(kFuzzLimits);
  std::vector<std::vector<uint8_t> > frames;
  // A still's rows as they come, which must be the whole file's picture.
  std::vector<uint8_t> rows;
  uint32_t rowsDone = 0;
  const uint8_t* lengths = scriptLength > 0 ? script : image;
  const size_t choices = scriptLength > 0 ? scriptLength : std::min<size_t>(size, 64);
  for (size_t at = 0, piece = 0; at < size && arriving->awaitingBytes(); ++piece) {
    const size_t length = std::min(size - at, size_t{1} + (choices > 0 ? lengths[piece % choices] : 0) * 37);
    arriving->append(image + at, length);
    at += length;
    const WebPInfo soFar = arriving->info();
    const uint64_t canvasPixels =
        uint64_t{static_cast<uint32_t>(soFar.canvasWidth)} * static_cast<uint32_t>(soFar.canvasHeight);
    if (soFar.frameCount == 0 && soFar.canvasWidth > 0) {
      const size_t stride = size_t{static_cast<uint32_t>(soFar.canvasWidth)} * 4;
      rows.resize(stride * static_cast<uint32_t>(soFar.canvasHeight));
      rowsDone = arriving->rowsSoFar(rows.data(), stride, PixelLayout::Rgba, rowsDone);
    }
    // What has come pays for the work done on it, whatever the header
    // declares.
    const uint64_t worked = rowsDone > 0 ? 1 : static_cast<uint32_t>(soFar.frameCount);
    if (!kFuzzLimits.withinWorkBudget(canvasPixels, worked, arriving->bytesArrived())) {
      return "an arriving file's work is over the budget of the " + std::to_string(arriving->bytesArrived()) +
             " bytes come";
    }
    takeReadyFrames(*arriving, frames);
  }
  arriving->finish();
  takeReadyFrames(*arriving, frames);

  if (whole->inert()) {
    return arriving->refused() ? "" : "an arriving file was taken whole where the whole file is refused";
  }
  // The work budget counts the file's declared length as it arrives, the
  // whole road every byte, bytes after the file's end included.
  const bool workCounted =
      arriving->refusal() == WebPInternal::Refusal::OverWorkBudget && size > arriving->bytesDeclared();
  if (arriving->refused() && !workCounted) return "an arriving file refused: " + arriving->refusalText();
  if (!workCounted && frames.size() != expected.size())
    return "an arriving file gave another count of frames";
  for (size_t i = 0; i < frames.size(); ++i) {
    if (frames[i] != expected[i])
      return "arriving frame " + std::to_string(i) + " differs from the whole file's";
  }
  const size_t rowBytes = size_t{static_cast<uint32_t>(whole->info().canvasWidth)} * 4;
  if (rowsDone > 0 && expected.size() == 1 && !whole->lastFrameDamaged() &&
      !std::equal(rows.begin(), rows.begin() + static_cast<ptrdiff_t>(rowsDone * rowBytes),
                  expected[0].begin())) {
    return "a still's rows as they came differ from the whole file's picture";
  }
  return "";
}

}  // namespace

std::string runDecoderScript(const uint8_t* data, size_t size) {
  size_t scriptLength = size > 0 ? data[size - 1] : 0;
  if (scriptLength + 1 > size) scriptLength = size > 0 ? size - 1 : 0;
  const size_t imageSize = size > 0 ? size - 1 - scriptLength : 0;
  const uint8_t* script = data + imageSize;

  const std::string difference = differencesFromLibwebp(data, imageSize);
  if (!difference.empty()) return difference;
  const std::string arrivalDifference = differencesWhenArriving(data, imageSize, script, scriptLength);
  if (!arrivalDifference.empty()) return arrivalDifference;
  ScriptRun run(data, imageSize);
  if (scriptLength == 0) {
    run.walk();
    return "";
  }
  for (size_t i = 0; i < scriptLength; ++i) {
    const std::string broken = run.run(script[i]);
    if (!broken.empty()) return "step " + std::to_string(i) + ": " + broken;
  }
  return "";
}

ChosenTarget targetSizeChosenBy(const uint8_t* image, size_t size, uint32_t width, uint32_t height) {
  uint32_t hash = 2166136261u;
  for (size_t i = 0; i < size; i += 61) hash = (hash ^ image[i]) * 16777619u;
  return {1 + hash % width, 1 + (hash >> 12) % height};
}

std::vector<uint8_t> scriptedInput(const std::vector<uint8_t>& image, const std::vector<uint8_t>& script) {
  std::vector<uint8_t> input = image;
  input.insert(input.end(), script.begin(), script.begin() + std::min<size_t>(script.size(), 255));
  input.push_back(static_cast<uint8_t>(std::min<size_t>(script.size(), 255)));
  return input;
}
