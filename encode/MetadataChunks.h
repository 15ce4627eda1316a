// ICC, EXIF and XMP chunks that go into an encoded file, as webpmux sets them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "encode/EncodeResult.h"

struct MetadataChunks {
  std::vector<uint8_t> icc;
  std::vector<uint8_t> exif;
  std::vector<uint8_t> xmp;

  bool empty() const { return icc.empty() && exif.empty() && xmp.empty(); }
  // What the chunks add to a file at most: each one's header and padding,
  // and the extended header that a simple file gains.
  size_t bytesAdded() const;
};

// What to change in a file's container, its pictures untouched: each of
// the ICC, EXIF and XMP chunks kept (empty optional), set to its bytes, or
// removed (no bytes); and an animation's loop count.
struct ContainerEdit {
  std::optional<std::vector<uint8_t>> icc;
  std::optional<std::vector<uint8_t>> exif;
  std::optional<std::vector<uint8_t>> xmp;
  std::optional<int> loopCount;
};

// `file` changed as `edit` says in one pass of libwebp's muxer, as webpmux
// -set and -strip make it. Fails for bytes the muxer cannot read and for a
// loop count on a still (a settings refusal).
EncodeResult editContainer(const uint8_t* file, size_t size, const ContainerEdit& edit);

// `file` with the chunks set and, when given, an animation's loop count
// (a still has none to set), pictures untouched, in one pass of libwebp's
// muxer as gif2webp makes it; `file` itself when there is nothing to set,
// and a failure when the muxer cannot rebuild it.
EncodeResult withMetadata(EncodeResult file, const MetadataChunks& chunks, std::optional<int> loopCount = {});
