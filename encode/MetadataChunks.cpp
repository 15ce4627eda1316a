#include "encode/MetadataChunks.h"

#include <webp/mux.h>

#include <memory>
#include <string>

namespace {

struct MuxDeleter {
  void operator()(WebPMux* mux) const { WebPMuxDelete(mux); }
};

size_t chunkBytes(const std::vector<uint8_t>& payload) {
  // A chunk's header is 8 bytes; its payload is padded to an even size.
  return payload.empty() ? 0 : 8 + payload.size() + payload.size() % 2;
}

// The muxer's failure: out of memory as such, the rest in words.
EncodeResult muxFailed(const char* what, WebPMuxError error) {
  if (error == WEBP_MUX_MEMORY_ERROR) return EncodeResult::failure(EncodeError::outOfMemory());
  return EncodeResult::failure(
      EncodeError::failed(std::string(what) + ": muxer error " + std::to_string(error)));
}

}  // namespace

size_t MetadataChunks::bytesAdded() const {
  constexpr size_t kExtendedHeader = 18;
  return empty() ? 0 : kExtendedHeader + chunkBytes(icc) + chunkBytes(exif) + chunkBytes(xmp);
}

EncodeResult withMetadata(EncodeResult file, const MetadataChunks& chunks, std::optional<int> loopCount) {
  if (!file.ok() || (chunks.empty() && !loopCount)) return file;
  const WebPData encoded{file.bytes.data(), file.bytes.size()};
  const std::unique_ptr<WebPMux, MuxDeleter> mux(WebPMuxCreate(&encoded, 0));
  if (mux == nullptr) {
    return EncodeResult::failure(
        EncodeError::failed("cannot add the metadata: the muxer cannot read the file"));
  }
  WebPMuxAnimParams params;
  // libwebp's encoder makes a still of an animation whose frames change
  // nothing after the first: a still has no loop count.
  const bool animated = WebPMuxGetAnimationParams(mux.get(), &params) == WEBP_MUX_OK;
  if (chunks.empty() && !animated) return file;
  if (loopCount && animated) {
    params.loop_count = *loopCount;
    const WebPMuxError error = WebPMuxSetAnimationParams(mux.get(), &params);
    if (error != WEBP_MUX_OK) return muxFailed("cannot set the loop count", error);
  }
  const struct {
    const char* fourCc;
    const std::vector<uint8_t>& payload;
  } parts[] = {{"ICCP", chunks.icc}, {"EXIF", chunks.exif}, {"XMP ", chunks.xmp}};
  for (const auto& part : parts) {
    if (part.payload.empty()) continue;
    const WebPData payload{part.payload.data(), part.payload.size()};
    const WebPMuxError error = WebPMuxSetChunk(mux.get(), part.fourCc, &payload, 1);
    if (error != WEBP_MUX_OK) return muxFailed("cannot add the metadata", error);
  }
  WebPData assembled{};
  const WebPMuxError error = WebPMuxAssemble(mux.get(), &assembled);
  EncodeResult result;
  if (error == WEBP_MUX_OK) {
    result.bytes.assign(assembled.bytes, assembled.bytes + assembled.size);
  } else {
    result = muxFailed("cannot add the metadata", error);
  }
  WebPDataClear(&assembled);
  return result;
}
