#include "encode/SizeTarget.h"

#include <cmath>
#include <string>

namespace {

EncodeResult tooLarge(const char* what, size_t bytes, uint64_t maxBytes) {
  return EncodeResult::failure(EncodeError::failed(std::string(what) + " takes " + std::to_string(bytes) +
                                                   " bytes, over the limit of " + std::to_string(maxBytes)));
}

}  // namespace

EncodeResult encodeWithinTarget(const EncodeSettings& settings,
                                const std::function<EncodeResult(float)>& encode) {
  const uint64_t maxBytes = settings.maxBytes;
  EncodeResult best = encode(settings.quality);
  if (maxBytes == 0 || !best.ok() || best.bytes.size() <= maxBytes) return best;
  if (settings.lossless) return tooLarge("the lossless file", best.bytes.size(), maxBytes);

  EncodeResult lowest = encode(0);
  if (!lowest.ok()) return lowest;
  if (lowest.bytes.size() > maxBytes) return tooLarge("even quality 0", lowest.bytes.size(), maxBytes);
  // Quality `fits` fits and quality `over` does not.
  int fits = 0;
  int over = static_cast<int>(std::ceil(settings.quality));
  best = std::move(lowest);
  while (over - fits > 1) {
    const int middle = (fits + over) / 2;
    EncodeResult attempt = encode(static_cast<float>(middle));
    if (!attempt.ok()) return attempt;
    if (attempt.bytes.size() <= maxBytes) {
      fits = middle;
      best = std::move(attempt);
    } else {
      over = middle;
    }
  }
  return best;
}
