// Image decoder: walks one still or animated WebP image, held in memory, frame
// by frame into a caller's RGBA buffer, and loops animations by their loop
// count. Also home of the process-wide registry that maps decoder keys to
// decoders between calls from Java.
//
// Frame buffer layout: RGBA, 8 bits per channel, not premultiplied, rows top
// to bottom without gaps; it should hold canvasWidth_ * canvasHeight_ * 4
// bytes. A smaller buffer receives only what fits.
//
// Nothing here is locked: construction, every call and deletion of a decoder,
// and every registry operation, must be serialised by the caller.
#pragma once

#include <jni.h>
#include <webp/decode.h>
#include <webp/demux.h>

#include <cstdint>
#include <map>

// What a decoder reports about its image and its last frame, as the Java info
// object receives it: unsigned values are kept bit for bit. `width` and
// `height` are those of the last frame requested (the canvas for animations),
// 0 before the first; `backgroundColor` is ARGB as libwebp reports it;
// `loopCount` 0 loops for ever; `timeStamp` is the end time in milliseconds of
// the last animation frame delivered, within its pass.
struct WebPInfo {
  int32_t canvasWidth;
  int32_t canvasHeight;
  int32_t width;
  int32_t height;
  int32_t backgroundColor;
  int32_t loopCount;
  int32_t frameCount;
  int32_t timeStamp;
};

class WebPInternal {
 public:
  static const char* const TAG;

  // Takes ownership of `data`, a block from new[] of `size` bytes (null only
  // when `size` is 0). libwebp reads it in place for the decoder's whole life.
  // Bytes that libwebp cannot parse give an inert decoder with no frames.
  WebPInternal(unsigned char* data, unsigned int size);
  WebPInternal(const WebPInternal&) = delete;
  WebPInternal& operator=(const WebPInternal&) = delete;
  virtual ~WebPInternal();

  // True when every bit of `flag` is set in the image's format flags.
  bool hasFlag(int flag) const;

  bool hasNextFrame();

  // Delivers the next frame into `dst`, copying at most `capacity` bytes.
  // Counts the frame as taken even when `dst` is null or `capacity` is 0.
  void nextFrame(void* dst, unsigned int capacity);

  WebPInfo info() const;

  // Copies the image and frame information into the eight int fields of a
  // Java info object. Returns false, with the VM's exception pending, when
  // the object lacks one of them.
  bool fillWebPInfo(JNIEnv* env, jobject infoObject) const;

  // Decoder registry. Entries do not own their decoders: whoever removes an
  // entry deletes its decoder. `put` keeps an existing entry for the key.
  static WebPInternal* get(int key);
  static void put(int key, WebPInternal* decoder);
  static void remove(int key);

 private:
  void nextAnimationFrame(void* dst, unsigned int capacity);
  void nextStillFrame(void* dst, unsigned int capacity);

  static std::map<int, WebPInternal*> internalMaps_;

  unsigned char* data_ = nullptr;
  unsigned int size_ = 0;
  WebPData* webpData_ = nullptr;
  WebPDemuxer* demux_ = nullptr;
  WebPAnimDecoder* animDecoder_ = nullptr;
  WebPAnimInfo animInfo_{};
  unsigned int loopIndex_ = 0;
  unsigned int frameIndex_ = 0;
  WebPIterator* iter_ = nullptr;
  int nextFrameNumber_ = 0;
  unsigned int canvasWidth_ = 0;
  unsigned int canvasHeight_ = 0;
  unsigned int formatFlags_ = 0;
  unsigned int frameCount_ = 0;
  unsigned int loopCount_ = 0;
  unsigned int backgroundColor_ = 0;
  int width_ = 0;
  int height_ = 0;
  int timeStamp_ = 0;
};
