// Image decoder: walks one still or animated WebP image, held in memory, frame
// by frame into a caller's RGBA buffer, and loops animations by their loop
// count. Also home of the process-wide registry that maps decoder keys to
// decoders between calls from Java, and of the pixel budget.
//
// Frame buffer layout: RGBA, 8 bits per channel, not premultiplied, rows top
// to bottom without gaps; it should hold canvasWidth_ * canvasHeight_ * 4
// bytes. A smaller buffer receives only what fits.
//
// Threads: one decoder serves one thread at a time; its construction, calls
// and deletion must be serialised by the caller. Different decoders may be
// used on different threads at once. The registry and the pixel budget are
// safe to use from any thread.
#pragma once

#include <jni.h>
#include <webp/decode.h>
#include <webp/demux.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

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

  // Largest canvas, in pixels, that a new decoder accepts unless the budget
  // is changed: a 256 MiB RGBA frame.
  static constexpr uint64_t kDefaultPixelBudget = uint64_t{1} << 26;

  // Takes ownership of `data`, a block from new[] of `size` bytes (null only
  // when `size` is 0). libwebp reads it in place for the decoder's whole life.
  // Bytes that libwebp cannot parse, a canvas over the pixel budget, and an
  // animation that libwebp cannot set up give an inert decoder: no frames,
  // every reported value 0.
  WebPInternal(unsigned char* data, unsigned int size);
  // A decoder over a new block of `size` bytes that `fill` writes: every
  // caller hands over a private copy of its image. Inert when the block
  // cannot be allocated.
  static std::unique_ptr<WebPInternal> overNewBlock(size_t size,
                                                    const std::function<void(unsigned char* block)>& fill);
  // A decoder over a copy of `size` bytes at `bytes`.
  static std::unique_ptr<WebPInternal> overCopyOf(const uint8_t* bytes, size_t size);
  WebPInternal(const WebPInternal&) = delete;
  WebPInternal& operator=(const WebPInternal&) = delete;
  virtual ~WebPInternal();

  // True when every bit of `flag` is set in the image's format flags.
  bool hasFlag(int flag) const;

  // No frames, every reported value 0: the bytes could not be used.
  bool inert() const { return demux_ == nullptr; }

  bool hasNextFrame();

  // Delivers the next frame into `dst`, copying at most `capacity` bytes.
  // Counts the frame as taken even when `dst` is null or `capacity` is 0.
  // A still that fails part-way in a buffer that holds the whole picture
  // leaves the picture's bytes cleared (0).
  void nextFrame(void* dst, unsigned int capacity);

  // Delivers the next frame like nextFrame, into canvasHeight_ rows of
  // canvasWidth_ RGBA pixels at `rows`, each `stride` bytes after the one
  // before (at least canvasWidth_ * 4), premultiplied by alpha when asked
  // (see copyRgbaRows), in one pass. A frame that fails part-way leaves its
  // rows cleared.
  void nextFrameInto(uint8_t* rows, size_t stride, bool premultiply);

  WebPInfo info() const;

  // Copies the image and frame information into the eight int fields of a
  // Java info object. Returns false, with the VM's exception pending, when
  // the object lacks one of them.
  bool fillWebPInfo(JNIEnv* env, jobject infoObject) const;

  // Pixel budget: canvases of more pixels are refused before libwebp
  // allocates anything for them. Process-wide; decoders built earlier keep
  // what they accepted.
  static uint64_t pixelBudget();
  static void setPixelBudget(uint64_t pixels);

  // Decoder registry, guarded by a lock of its own. Entries do not own their
  // decoders: whoever removes an entry deletes its decoder. `put` keeps an
  // existing entry for the key. An entry may name its owner by a JNI weak
  // reference, so that the entries of owners that are gone can be found.
  struct Registration {
    WebPInternal* decoder = nullptr;
    jweak owner = nullptr;
  };
  static WebPInternal* get(int key);
  static void put(int key, WebPInternal* decoder, jweak owner = nullptr);
  static void remove(int key);
  // Removes the entry of `key` and hands it over; an empty one when none.
  static Registration take(int key);
  // Removes every entry with an owner that `gone` reports gone, and hands
  // them over. `gone` runs under the registry's lock.
  static std::vector<Registration> takeOrphans(const std::function<bool(jweak)>& gone);
  static size_t registeredCount();

 private:
  // Takes the next animation frame and hands its canvas to `deliver`.
  template <typename Deliver>
  void nextAnimationFrame(Deliver deliver);
  // Takes the next still frame and, when `decode` is given a place to go,
  // hands it the frame's bitstream once its size is known.
  template <typename Decode>
  void nextStillFrame(bool hasDestination, Decode decode);
  bool withinPixelBudget(uint32_t width, uint32_t height) const;

  // The registry's entries and their lock. Never destroyed: the reaper
  // thread may still sweep while the process exits and static objects go.
  struct Registry {
    std::mutex mutex;
    std::map<int, Registration> entries;
  };
  static Registry* const internalMaps_;
  static std::atomic<uint64_t> pixelBudget_;

  // Ownership: this decoder owns data_, webpData_, demux_, animDecoder_ and
  // iter_, and releases them in the reverse order. webpData_, demux_,
  // animDecoder_ and iter_ all point into data_, which therefore goes last.

  // The encoded image, from new[]; owned.
  unsigned char* data_ = nullptr;
  // Bytes at data_.
  unsigned int size_ = 0;
  // libwebp's view of data_ (pointer and size); owned, points into data_.
  WebPData* webpData_ = nullptr;
  // Container parser over webpData_; owned. Null exactly when the decoder is
  // inert (unparsable, over the pixel budget, or an animation libwebp could
  // not set up).
  WebPDemuxer* demux_ = nullptr;
  // Composes animation frames on its own canvas; owned, set for animations
  // only. Reads data_ through its own parser.
  WebPAnimDecoder* animDecoder_ = nullptr;
  // animDecoder_'s canvas, loop and frame counts; all zero for a still.
  WebPAnimInfo animInfo_{};
  // Three counters count different things. Animation passes completed so far
  // (counted only for a finite loop count):
  unsigned int loopIndex_ = 0;
  // animation frames taken in the current pass, 0 to animInfo_.frame_count:
  unsigned int frameIndex_ = 0;
  // Still frames: the demuxer's place in the frame list; owned, its fragment
  // points into data_.
  WebPIterator* iter_ = nullptr;
  // and the third counter: for a still, the number (from 1) of the next frame
  // to take.
  int nextFrameNumber_ = 0;
  // The image's features as the demuxer reports them, all 0 when inert.
  unsigned int canvasWidth_ = 0;
  unsigned int canvasHeight_ = 0;
  unsigned int formatFlags_ = 0;
  unsigned int frameCount_ = 0;
  unsigned int loopCount_ = 0;
  unsigned int backgroundColor_ = 0;
  // The last frame requested: its size (the canvas for an animation) and,
  // for an animation, its end time in milliseconds within its pass.
  int width_ = 0;
  int height_ = 0;
  int timeStamp_ = 0;
};
