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

namespace {

using MuxHolder = std::unique_ptr<WebPMux, MuxDeleter>;

// Applies `edit` to the file in `mux`; `animated` says whether it has
// animation parameters.
EncodeResult applyEdit(WebPMux* mux, bool animated, const ContainerEdit& edit) {
  if (edit.loopCount && animated) {
    WebPMuxAnimParams params;
    WebPMuxGetAnimationParams(mux, &params);
    params.loop_count = *edit.loopCount;
    const WebPMuxError error = WebPMuxSetAnimationParams(mux, &params);
    if (error != WEBP_MUX_OK) return muxFailed("cannot set the loop count", error);
  }
  const struct {
    const char* fourCc;
    const std::optional<std::vector<uint8_t>>& payload;
  } parts[] = {{"ICCP", edit.icc}, {"EXIF", edit.exif}, {"XMP ", edit.xmp}};
  for (const auto& part : parts) {
    if (!part.payload) continue;
    WebPMuxError error = WEBP_MUX_OK;
    if (part.payload->empty()) {
      error = WebPMuxDeleteChunk(mux, part.fourCc);
      // Removing what is not there changes nothing.
      if (error == WEBP_MUX_NOT_FOUND) error = WEBP_MUX_OK;
    } else {
      const WebPData payload{part.payload->data(), part.payload->size()};
      error = WebPMuxSetChunk(mux, part.fourCc, &payload, 1);
    }
    if (error != WEBP_MUX_OK) return muxFailed("cannot change the metadata", error);
  }
  WebPData assembled{};
  const WebPMuxError error = WebPMuxAssemble(mux, &assembled);
  EncodeResult result;
  if (error == WEBP_MUX_OK) {
    result.bytes.assign(assembled.bytes, assembled.bytes + assembled.size);
  } else {
    result = muxFailed("cannot assemble the file", error);
  }
  WebPDataClear(&assembled);
  return result;
}

// The muxer over `size` bytes at `file`, and whether they hold an animation.
MuxHolder muxOf(const uint8_t* file, size_t size, bool& animated) {
  const WebPData encoded{file, size};
  MuxHolder mux(WebPMuxCreate(&encoded, 0));
  WebPMuxAnimParams params;
  animated = mux != nullptr && WebPMuxGetAnimationParams(mux.get(), &params) == WEBP_MUX_OK;
  return mux;
}

std::optional<std::vector<uint8_t>> setIfAny(const std::vector<uint8_t>& payload) {
  if (payload.empty()) return std::nullopt;
  return payload;
}

}  // namespace

EncodeResult editContainer(const uint8_t* file, size_t size, const ContainerEdit& edit) {
  bool animated = false;
  const MuxHolder mux = muxOf(file, size, animated);
  if (mux == nullptr)
    return EncodeResult::failure(EncodeError::failed("not a WebP file that libwebp's muxer reads"));
  if (edit.loopCount && !animated) {
    return EncodeResult::failure(EncodeError::settingsRefused("a still has no loop count to set"));
  }
  return applyEdit(mux.get(), animated, edit);
}

EncodeResult withMetadata(EncodeResult file, const MetadataChunks& chunks, std::optional<int> loopCount) {
  if (!file.ok() || (chunks.empty() && !loopCount)) return file;
  bool animated = false;
  const MuxHolder mux = muxOf(file.bytes.data(), file.bytes.size(), animated);
  if (mux == nullptr) {
    return EncodeResult::failure(
        EncodeError::failed("cannot add the metadata: the muxer cannot read the file"));
  }
  // libwebp's encoder makes a still of an animation whose frames change
  // nothing after the first: a still has no loop count.
  if (chunks.empty() && !animated) return file;
  EncodeResult edited =
      applyEdit(mux.get(), animated,
                ContainerEdit{setIfAny(chunks.icc), setIfAny(chunks.exif), setIfAny(chunks.xmp), loopCount});
  edited.quality = file.quality;
  return edited;
}
