#include "GifConversionCheck.h"

#include <webp/demux.h>

#include "decode/WebPHolders.h"
#include "gif/GifConversion.h"

namespace {

int littleEndian16(const uint8_t* bytes) { return bytes[0] | bytes[1] << 8; }

}  // namespace

std::string checkGifConversion(const uint8_t* data, size_t size) {
  EncodeSettings settings;
  // The quickest encoding: the fuzzer is after the GIF side. Lossy, as the
  // lossless encoder clears a table of a megabyte for every frame, which
  // under AddressSanitizer is fresh pages each time and the bulk of a replay.
  settings.lossless = false;
  settings.quality = 0;
  settings.method = 0;
  const EncodeResult converted = convertGif(data, size, settings, GifMetadata{}, kGifFuzzLimits);
  if (!converted.ok()) return converted.bytes.empty() ? "" : "an error with bytes";
  if (converted.bytes.empty()) return "no bytes and no error";
  const WebPData webp{converted.bytes.data(), converted.bytes.size()};
  const DemuxerHolder demuxer(WebPDemux(&webp));
  if (demuxer == nullptr) return "a file that libwebp's demuxer cannot read";
  if (WebPDemuxGetI(demuxer.get(), WEBP_FF_FRAME_COUNT) == 0) return "a file without frames";
  // A screen of 0 x 0 takes the first frame's size; any other is the canvas.
  const int width = size >= 10 ? littleEndian16(data + 6) : 0;
  const int height = size >= 10 ? littleEndian16(data + 8) : 0;
  if (width != 0 && height != 0 &&
      (WebPDemuxGetI(demuxer.get(), WEBP_FF_CANVAS_WIDTH) != static_cast<uint32_t>(width) ||
       WebPDemuxGetI(demuxer.get(), WEBP_FF_CANVAS_HEIGHT) != static_cast<uint32_t>(height))) {
    return "a canvas other than the GIF's screen";
  }
  return "";
}
