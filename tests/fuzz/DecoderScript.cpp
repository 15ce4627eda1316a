#include "DecoderScript.h"

#include <algorithm>
#include <vector>

#include "DecoderRegistry.h"
#include "WebPInternal.h"

namespace {

constexpr int kKey = 1;

enum Step : uint8_t {
  kAskForFrame,
  kFrameIntoCanvas,
  kFrameOneByteShort,
  kFrameWithoutCapacity,
  kFrameWithoutBuffer,
  kFrameIntoFewBytes,
  kHandOverAgain,
  kRelease,
  kStepKinds,
};

class ScriptRun {
 public:
  ScriptRun(const uint8_t* image, size_t size) : image_(image), size_(size) { handOver(); }
  ~ScriptRun() { delete DecoderRegistry::take(kKey).decoder; }
  ScriptRun(const ScriptRun&) = delete;
  ScriptRun& operator=(const ScriptRun&) = delete;

  void run(uint8_t step) {
    WebPInternal* decoder = DecoderRegistry::get(kKey);
    switch (static_cast<Step>(step % kStepKinds)) {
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
      case kHandOverAgain:
        handOver();
        break;
      case kRelease:
        delete DecoderRegistry::take(kKey).decoder;
        break;
      case kStepKinds:
        break;
    }
  }

  // What an application does: every frame while there are frames, a few
  // dozen at most, then once more past the end.
  void walk() {
    for (int delivery = 0; delivery < 32; ++delivery) {
      WebPInternal* decoder = DecoderRegistry::get(kKey);
      if (decoder == nullptr || !decoder->hasNextFrame()) break;
      deliver(decoder, canvasBytes());
    }
    run(kFrameIntoCanvas);
    run(kFrameWithoutBuffer);
    run(kAskForFrame);
  }

 private:
  // Over a private copy, as the Java bridge hands it over.
  void handOver() {
    delete DecoderRegistry::take(kKey).decoder;
    WebPInternal* decoder = WebPInternal::overCopyOf(image_, size_).release();
    DecoderRegistry::put(kKey, decoder);
    const WebPInfo info = decoder->info();
    frame_.assign(static_cast<size_t>(static_cast<uint32_t>(info.canvasWidth)) *
                      static_cast<uint32_t>(info.canvasHeight) * 4,
                  0);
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

  const uint8_t* image_;
  size_t size_;
  std::vector<uint8_t> frame_;
};

}  // namespace

void runDecoderScript(const uint8_t* data, size_t size) {
  size_t scriptLength = size > 0 ? data[size - 1] : 0;
  if (scriptLength + 1 > size) scriptLength = size > 0 ? size - 1 : 0;
  const size_t imageSize = size > 0 ? size - 1 - scriptLength : 0;
  const uint8_t* script = data + imageSize;

  ScriptRun run(data, imageSize);
  if (scriptLength == 0) {
    run.walk();
    return;
  }
  for (size_t i = 0; i < scriptLength; ++i) run.run(script[i]);
}

std::vector<uint8_t> scriptedInput(const std::vector<uint8_t>& image, const std::vector<uint8_t>& script) {
  std::vector<uint8_t> input = image;
  input.insert(input.end(), script.begin(), script.begin() + std::min<size_t>(script.size(), 255));
  input.push_back(static_cast<uint8_t>(std::min<size_t>(script.size(), 255)));
  return input;
}
