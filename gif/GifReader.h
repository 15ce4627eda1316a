// A GIF's records read with giflib from bytes in memory, as gif2webp reads
// them: the screen, each frame's control, rectangle and pixels, the looping
// count, and the first ICC profile and XMP packet. Everything giflib returns
// is checked before use: a colour index outside the palette, an empty
// palette or a truncated file is an error.
//
// Threads: one reader serves one thread at a time; readers are independent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "encode/EncodeResult.h"
#include "encode/MetadataChunks.h"
#include "gif/GifCanvas.h"

// What a GIF asks of its reader, read from its records without decoding any
// pixels: its screen (the first frame's size for a screen of 0 x 0, as a
// conversion takes it) and how many frames it has, up to where its records
// stop making sense.
struct GifOutline {
  uint64_t width = 0;
  uint64_t height = 0;
  uint64_t frames = 0;

  static GifOutline of(const uint8_t* gif, size_t size);
};

// What a graphic control extension says of the frame after it.
struct GifFrameControl {
  static constexpr int kNoTransparentIndex = -1;
  int durationMs = 0;
  GifDispose dispose = GifDispose::None;
  int transparentIndex = kNoTransparentIndex;
};

// Which of a GIF's metadata the reader keeps: its first ICC profile and its
// first XMP packet, each as gif2webp -metadata keeps them.
struct GifMetadata {
  bool icc = true;
  bool xmp = true;
};

class GifReader {
 public:
  // A reader of the GIF in `gif`, which must outlive it; null, with `why`,
  // when giflib cannot read its header.
  static std::unique_ptr<GifReader> open(const uint8_t* gif, size_t size, GifMetadata keep, EncodeError& why);
  ~GifReader();
  GifReader(const GifReader&) = delete;
  GifReader& operator=(const GifReader&) = delete;

  // Reads records up to the next frame's descriptor and answers whether
  // there is one; extensions on the way are taken in. A screen of 0 x 0
  // takes the first frame's size, and a frame of no size the screen's, as
  // gif2webp takes them.
  EncodeError nextFrame(bool& found);

  // The screen, once the first frame's descriptor is read.
  int screenWidth() const;
  int screenHeight() const;
  // The screen's background as the file's background colour takes it, ARGB:
  // transparent when its index is the first frame's transparent one, else
  // its colour, white when the palette lacks it.
  uint32_t backgroundArgb() const;

  // The frame at hand, and what the control extension before it said (the
  // defaults without one).
  GifRect frameRect() const;
  const GifFrameControl& control() const { return control_; }
  // Reads the frame's pixels into the canvas's frame layer, rows in
  // interlaced order when the GIF says so. What lies past the screen is read
  // and left out, as browsers show it; a frame with no palette at all leaves
  // its rectangle as it was, as gif2webp does.
  EncodeError readPixels(GifCanvas& canvas);

  // The looping extension's count, when there was one.
  std::optional<int> loopCount() const { return loopCount_; }
  // The metadata kept, once every record is read.
  MetadataChunks takeMetadata() { return std::move(metadata_); }

 private:
  struct Giflib;
  explicit GifReader(std::unique_ptr<Giflib> giflib, GifMetadata keep);
  EncodeError extension();
  EncodeError application(uint8_t*& block);

  std::unique_ptr<Giflib> giflib_;
  GifMetadata keep_;
  GifFrameControl control_;
  // A frame was read: the next one starts from the default control.
  bool frameTaken_ = false;
  std::optional<int> loopCount_;
  MetadataChunks metadata_;
  bool keptIcc_ = false;
  bool keptXmp_ = false;
};
