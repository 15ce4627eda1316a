// Owners of libwebp's demuxer and incremental decoder, released with
// libwebp's own functions when the owner goes.
#pragma once

#include <webp/decode.h>
#include <webp/demux.h>

#include <memory>

struct DemuxerDeleter {
  void operator()(WebPDemuxer* demuxer) const { WebPDemuxDelete(demuxer); }
};
using DemuxerHolder = std::unique_ptr<WebPDemuxer, DemuxerDeleter>;

struct IncrementalDecoderDeleter {
  void operator()(WebPIDecoder* decoder) const { WebPIDelete(decoder); }
};
using IncrementalDecoderHolder = std::unique_ptr<WebPIDecoder, IncrementalDecoderDeleter>;
