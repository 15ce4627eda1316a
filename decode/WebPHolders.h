// Owners of libwebp's demuxer, released with libwebp's own function when the
// owner goes.
#pragma once

#include <webp/decode.h>
#include <webp/demux.h>

#include <memory>

struct DemuxerDeleter {
  void operator()(WebPDemuxer* demuxer) const { WebPDemuxDelete(demuxer); }
};
using DemuxerHolder = std::unique_ptr<WebPDemuxer, DemuxerDeleter>;
