/*
 * Tries the wanted quality first and narrows down from there only when the file is too large. The
 * metadata's bytes come off the limit beforehand, so the search compares what the encodes return
 * with what is left. The search assumes that size grows with quality. An encode that fails ends it
 * at once.
 */
#include "encode/SizeTarget.h"

#include <cmath>
#include <string>

EncodeResult encodeWithinTarget(const EncodeSettings& settings, uint64_t addedBytes,
                                const std::function<EncodeResult(float)>& encode) {
  const uint64_t limit = settings.maxBytes;
  if (limit != 0 && addedBytes >= limit) {
    return EncodeResult::failure(EncodeError::failed("the metadata takes " + std::to_string(addedBytes) +
                                                     " bytes, leaving nothing of the limit of " +
                                                     std::to_string(limit) + " for the pictures"));
  }
  // What the pictures may take.
  const uint64_t maxBytes = limit - addedBytes;
  const auto tooLarge = [&](const char* what, size_t bytes) {
    const std::string metadata = addedBytes == 0 ? "" : " with the metadata's " + std::to_string(addedBytes);
    return EncodeResult::failure(
        EncodeError::failed(std::string(what) + " takes " + std::to_string(bytes + addedBytes) + " bytes" +
                            metadata + ", over the limit of " + std::to_string(limit)));
  };
  const auto at = [&](float quality) {
    EncodeResult result = encode(quality);
    result.quality = quality;
    return result;
  };
  EncodeResult best = at(settings.quality);
  // Without a limit, maxBytes is 0 less addedBytes, wrapped round, so limit must be tested before
  // the sizes are compared.
  if (limit == 0 || !best.ok() || best.bytes.size() <= maxBytes) return best;
  if (settings.lossless) return tooLarge("the lossless file", best.bytes.size());

  EncodeResult lowest = at(0);
  if (!lowest.ok()) return lowest;
  if (lowest.bytes.size() > maxBytes) return tooLarge("even quality 0", lowest.bytes.size());
  // Quality `fits` fits and quality `over` does not.
  int fits = 0;
  // Rounding up keeps the whole quality just below a fractional one in reach: from 74.5 the search
  // runs below 75 and can still try 74.
  int over = static_cast<int>(std::ceil(settings.quality));
  best = std::move(lowest);
  // best is the file made at quality fits throughout, so it can be returned without another
  // encode.
  while (over - fits > 1) {
    const int middle = (fits + over) / 2;
    EncodeResult attempt = at(static_cast<float>(middle));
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
