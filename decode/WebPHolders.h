// Owners of libwebp objects and of C allocations, each released with its
// own library's function when the owner goes.
#pragma once

#include <webp/decode.h>
#include <webp/demux.h>

#include <cstdlib>
#include <memory>

struct DemuxerDeleter {
  void operator()(WebPDemuxer* demuxer) const { WebPDemuxDelete(demuxer); }
};
using DemuxerHolder = std::unique_ptr<WebPDemuxer, DemuxerDeleter>;

// Buffers that libwebp allocates for its caller.
struct WebPFreeDeleter {
  void operator()(void* bytes) const { WebPFree(bytes); }
};
template <typename T>
using WebPBuffer = std::unique_ptr<T, WebPFreeDeleter>;

// Buffers from calloc, which hands out large zeroed blocks without touching
// their pages.
struct FreeDeleter {
  void operator()(void* bytes) const { std::free(bytes); }
};
template <typename T>
using CBuffer = std::unique_ptr<T, FreeDeleter>;
