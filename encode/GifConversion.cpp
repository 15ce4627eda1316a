#include "GifConversion.h"

#if !defined(TESSARY_HAVE_GIF)

bool gifConversionBuilt() { return false; }

EncodeResult convertGif(const uint8_t*, size_t, const EncodeSettings&, GifMetadata, const ImageLimits&) {
  return EncodeResult::failure(EncodeError::failed("this build of the library reads no GIFs"));
}

#else

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "AnimationEncode.h"
#include "MetadataChunks.h"

namespace {

// The key frame distances gif2webp takes when none are given.
EncodeSettings withGifKeyFrameDefaults(EncodeSettings settings) {
  if (settings.maxKeyFrameDistance == 0) {
    settings.minKeyFrameDistance = settings.lossless ? 9 : 3;
    settings.maxKeyFrameDistance = settings.lossless ? 17 : 5;
  }
  return settings;
}

constexpr int kNoTransparentIndex = -1;
constexpr uint32_t kTransparent = 0x00000000;
constexpr uint32_t kWhite = 0xFFFFFFFF;

// A palette colour as the file's background colour takes it: ARGB.
uint32_t argbOf(const GifColorType& colour) {
  return 0xFF000000u | uint32_t{colour.Red} << 16 | uint32_t{colour.Green} << 8 | colour.Blue;
}

// A palette colour as a canvas pixel: RGBA bytes, the order libwebp's
// encoder takes, so that the canvas goes to it as it is. The alpha is the
// top byte of the word on the little-endian processors the library is built
// for.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "canvas pixels are RGBA bytes in little-endian words");
uint32_t pixelOf(const GifColorType& colour) {
  return 0xFF000000u | uint32_t{colour.Blue} << 16 | uint32_t{colour.Green} << 8 | colour.Red;
}

bool opaque(uint32_t pixel) { return pixel >> 24 != 0; }

enum class Dispose { None, Background, RestorePrevious };

// What a graphic control extension says of the next frame.
struct FrameControl {
  int durationMs = 0;
  Dispose dispose = Dispose::None;
  int transparentIndex = kNoTransparentIndex;
};

struct MemoryInput {
  const uint8_t* bytes;
  size_t size;
  size_t offset;
};

int readFromMemory(GifFileType* gif, GifByteType* out, int length) {
  auto* input = static_cast<MemoryInput*>(gif->UserData);
  const size_t count = std::min(static_cast<size_t>(std::max(length, 0)), input->size - input->offset);
  // An empty input may have no bytes at all to copy from.
  if (count > 0) std::memcpy(out, input->bytes + input->offset, count);
  input->offset += count;
  return static_cast<int>(count);
}

struct GifCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};
using GifHolder = std::unique_ptr<GifFileType, GifCloser>;

EncodeError malformed(const std::string& how) { return EncodeError::failed("malformed GIF: " + how); }

EncodeError giflibError(int code) {
  if (code == D_GIF_ERR_NOT_ENOUGH_MEM) return EncodeError::outOfMemory();
  const char* text = GifErrorString(code);
  return malformed(text != nullptr ? text : "giflib error " + std::to_string(code));
}

// Pixels of the GIF's screen, as pixelOf makes them.
struct Canvas {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;

  void allocate(int w, int h) {
    width = w;
    height = h;
    pixels.assign(size_t{static_cast<uint32_t>(w)} * static_cast<uint32_t>(h), kTransparent);
  }
  uint32_t* row(int y) {
    return pixels.data() + size_t{static_cast<uint32_t>(y)} * static_cast<uint32_t>(width);
  }
  const uint32_t* row(int y) const {
    return pixels.data() + size_t{static_cast<uint32_t>(y)} * static_cast<uint32_t>(width);
  }
};

struct FrameRect {
  int x;
  int y;
  int width;
  int height;
};

// The screen's background: transparent when its index is the transparent
// one, else its colour, white when the palette lacks it.
uint32_t backgroundColor(const ColorMapObject* map, int index, int transparentIndex) {
  if (transparentIndex != kNoTransparentIndex && index == transparentIndex) return kTransparent;
  if (map == nullptr || map->Colors == nullptr || index >= map->ColorCount) return kWhite;
  return argbOf(map->Colors[index]);
}

bool readFrameControl(const GifByteType* block, FrameControl& control) {
  if (block[0] != 4) return false;
  const int flags = block[1];
  control.durationMs = (block[2] | block[3] << 8) * 10;
  switch ((flags >> 2) & 0x07) {
    case 2:
      control.dispose = Dispose::Background;
      break;
    case 3:
      control.dispose = Dispose::RestorePrevious;
      break;
    default:
      control.dispose = Dispose::None;
  }
  control.transparentIndex = (flags & 0x01) != 0 ? block[4] : kNoTransparentIndex;
  return true;
}

// One row of palette indexes as canvas pixels; false for an index past the
// palette.
bool remapRow(const ColorMapObject& map, const GifPixelType* indexes, int count, int transparentIndex,
              uint32_t* out) {
  for (int i = 0; i < count; ++i) {
    if (indexes[i] == transparentIndex) {
      out[i] = kTransparent;
    } else if (indexes[i] < map.ColorCount) {
      out[i] = pixelOf(map.Colors[indexes[i]]);
    } else {
      return false;
    }
  }
  return true;
}

// The part of a frame that lies on the screen.
FrameRect onScreen(const FrameRect& rect, const Canvas& screen) {
  const int right = std::min(rect.x + rect.width, screen.width);
  const int bottom = std::min(rect.y + rect.height, screen.height);
  return FrameRect{rect.x, rect.y, std::max(0, right - rect.x), std::max(0, bottom - rect.y)};
}

// The frame's pixels into its rectangle of `frame`, rows in interlaced
// order when the GIF says so. What lies past the screen is read and left
// out, as browsers show it. A frame with no palette at all leaves its
// rectangle as it was, as gif2webp does.
EncodeError readFrame(GifFileType* gif, const FrameRect& rect, int transparentIndex, Canvas& frame) {
  const ColorMapObject* map = gif->Image.ColorMap != nullptr ? gif->Image.ColorMap : gif->SColorMap;
  if (map != nullptr && (map->Colors == nullptr || map->ColorCount <= 0))
    return malformed("an empty palette");
  const FrameRect visible = onScreen(rect, frame);
  std::vector<GifPixelType> indexes(static_cast<size_t>(rect.width));
  std::vector<uint32_t> row(static_cast<size_t>(rect.width));
  const auto readRow = [&](int y) -> EncodeError {
    if (DGifGetLine(gif, indexes.data(), rect.width) == GIF_ERROR) return giflibError(gif->Error);
    if (map == nullptr || y >= visible.height) return {};
    if (!remapRow(*map, indexes.data(), rect.width, transparentIndex, row.data())) {
      return malformed("a colour index past the palette");
    }
    std::copy(row.begin(), row.begin() + visible.width, frame.row(rect.y + y) + rect.x);
    return {};
  };
  EncodeError failed;
  if (gif->Image.Interlace) {
    static constexpr int kFirstRow[] = {0, 4, 2, 1};
    static constexpr int kRowStep[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4 && !failed.happened(); ++pass) {
      for (int y = kFirstRow[pass]; y < rect.height && !failed.happened(); y += kRowStep[pass])
        failed = readRow(y);
    }
  } else {
    for (int y = 0; y < rect.height && !failed.happened(); ++y) failed = readRow(y);
  }
  return failed;
}

// Opaque pixels of the frame's rectangle onto the canvas.
void blendFrame(const Canvas& frame, const FrameRect& rect, Canvas& canvas) {
  for (int y = rect.y; y < rect.y + rect.height; ++y) {
    const uint32_t* from = frame.row(y);
    uint32_t* to = canvas.row(y);
    for (int x = rect.x; x < rect.x + rect.width; ++x) {
      if (opaque(from[x])) to[x] = from[x];
    }
  }
}

void disposeFrame(Dispose dispose, const FrameRect& rect, const Canvas& previous, Canvas& canvas) {
  if (dispose == Dispose::None) return;
  for (int y = rect.y; y < rect.y + rect.height; ++y) {
    uint32_t* to = canvas.row(y) + rect.x;
    if (dispose == Dispose::Background) {
      std::fill(to, to + rect.width, kTransparent);
    } else {
      std::copy(previous.row(y) + rect.x, previous.row(y) + rect.x + rect.width, to);
    }
  }
}

// An application extension's metadata, its sub-blocks joined: whole for XMP
// (whose length bytes are part of it) less its 257 bytes of padding, less
// the length bytes for ICC.
bool readMetadata(GifFileType* gif, GifByteType*& block, bool xmp, std::vector<uint8_t>& out) {
  out.clear();
  while (true) {
    if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
    if (block == nullptr) break;
    const GifByteType* from = xmp ? block : block + 1;
    const size_t size = xmp ? size_t{block[0]} + 1 : block[0];
    out.insert(out.end(), from, from + size);
  }
  constexpr size_t kXmpPadding = 257;
  if (xmp && out.size() > kXmpPadding) out.resize(out.size() - kXmpPadding);
  return true;
}

// What a GIF asks of the converter, read from its records without decoding
// any pixels: its screen (the first frame's size for a screen of 0 x 0, as
// the conversion takes it) and how many frames it has, up to where its
// records stop making sense.
struct GifOutline {
  uint64_t width = 0;
  uint64_t height = 0;
  uint64_t frames = 0;
};

GifOutline outlineOf(const uint8_t* gif, size_t size) {
  GifOutline outline;
  constexpr size_t kScreenEnd = 13;
  if (size < kScreenEnd) return outline;
  outline.width = static_cast<uint64_t>(gif[6] | gif[7] << 8);
  outline.height = static_cast<uint64_t>(gif[8] | gif[9] << 8);
  const auto paletteBytes = [](uint8_t flags) {
    return (flags & 0x80) != 0 ? size_t{3} << ((flags & 7) + 1) : 0;
  };
  size_t at = kScreenEnd + paletteBytes(gif[10]);
  // Data sub-blocks: a length byte and as many bytes, until a length of 0.
  const auto skipBlocks = [&] {
    while (at < size) {
      const size_t length = gif[at++];
      if (length == 0) return;
      at += length;
    }
  };
  constexpr uint8_t kExtension = 0x21;
  constexpr uint8_t kImage = 0x2C;
  constexpr size_t kImageHeader = 10;
  while (at < size) {
    if (gif[at] == kExtension) {
      at += 2;
      skipBlocks();
    } else if (gif[at] == kImage && at + kImageHeader <= size) {
      if ((outline.width == 0 || outline.height == 0) && outline.frames == 0) {
        outline.width = static_cast<uint64_t>(gif[at + 5] | gif[at + 6] << 8);
        outline.height = static_cast<uint64_t>(gif[at + 7] | gif[at + 8] << 8);
      }
      at += kImageHeader + paletteBytes(gif[at + 9]) + 1;
      skipBlocks();
      ++outline.frames;
    } else {
      break;
    }
  }
  return outline;
}

// gif2webp's conversion, state and all.
class Conversion {
 public:
  Conversion(const EncodeSettings& settings, GifMetadata keep, const ImageLimits& limits)
      : settings_(withGifKeyFrameDefaults(settings)), keep_(keep), limits_(limits) {
    settings_.loopCount = 0;
  }

  EncodeResult run(GifFileType* gif) {
    bool done = false;
    while (!done) {
      GifRecordType type;
      if (DGifGetRecordType(gif, &type) == GIF_ERROR) return EncodeResult::failure(giflibError(gif->Error));
      EncodeError failed;
      switch (type) {
        case IMAGE_DESC_RECORD_TYPE:
          failed = image(gif);
          break;
        case EXTENSION_RECORD_TYPE:
          failed = extension(gif);
          break;
        case TERMINATE_RECORD_TYPE:
          done = true;
          break;
        default:
          break;
      }
      if (failed.happened()) return EncodeResult::failure(std::move(failed));
    }
    return finish();
  }

 private:
  EncodeError start(GifFileType* gif) {
    GifImageDesc& image = gif->Image;
    // Some broken GIFs give a screen of 0 x 0: the first frame's size serves.
    if (gif->SWidth == 0 || gif->SHeight == 0) {
      image.Left = 0;
      image.Top = 0;
      gif->SWidth = image.Width;
      gif->SHeight = image.Height;
      if (gif->SWidth <= 0 || gif->SHeight <= 0) return malformed("the screen has no size");
    }
    // An animation's canvas may be wider than a picture (16383): libwebp's
    // encoder takes what it can, as gif2webp leaves it to.
    if (!limits_.withinPixelBudget(static_cast<uint32_t>(gif->SWidth), static_cast<uint32_t>(gif->SHeight))) {
      return EncodeError::failed("the GIF's screen of " + std::to_string(gif->SWidth) + " x " +
                                 std::to_string(gif->SHeight) + " is more than the pixel budget of " +
                                 std::to_string(limits_.pixelBudget) + " pixels");
    }
    // No memory for them throws std::bad_alloc, as for every vector here.
    frame_.allocate(gif->SWidth, gif->SHeight);
    canvas_.allocate(gif->SWidth, gif->SHeight);
    previous_.allocate(gif->SWidth, gif->SHeight);
    const uint32_t background =
        backgroundColor(gif->SColorMap, gif->SBackGroundColor, control_.transparentIndex);
    EncodeError why;
    encoder_ = AnimationEncode::create(static_cast<uint32_t>(gif->SWidth),
                                       static_cast<uint32_t>(gif->SHeight), settings_, why, background);
    return why;
  }

  EncodeError image(GifFileType* gif) {
    if (DGifGetImageDesc(gif) == GIF_ERROR) return giflibError(gif->Error);
    if (encoder_ == nullptr) {
      EncodeError failed = start(gif);
      if (failed.happened()) return failed;
    }
    GifImageDesc& image = gif->Image;
    // Some even more broken GIFs give a frame of no size: the screen's.
    if (image.Width == 0 || image.Height == 0) {
      image.Width = gif->SWidth;
      image.Height = gif->SHeight;
    }
    const FrameRect whole{image.Left, image.Top, image.Width, image.Height};
    EncodeError failed = readFrame(gif, whole, control_.transparentIndex, frame_);
    if (failed.happened()) return failed;
    const FrameRect rect = onScreen(whole, frame_);
    blendFrame(frame_, rect, canvas_);
    // Frames of 10 ms or less last 100 ms, as browsers show them.
    const int durationMs = control_.durationMs <= 10 ? 100 : control_.durationMs;
    failed =
        encoder_->add(reinterpret_cast<const uint8_t*>(canvas_.pixels.data()),
                      size_t{static_cast<uint32_t>(canvas_.width)} * 4, static_cast<uint32_t>(durationMs));
    if (failed.happened()) return failed;
    disposeFrame(control_.dispose, rect, previous_, canvas_);
    previous_.pixels = canvas_.pixels;
    // A frame's control extension is optional: the next one without starts
    // from the defaults.
    control_ = FrameControl();
    return {};
  }

  EncodeError extension(GifFileType* gif) {
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return giflibError(gif->Error);
    if (block == nullptr) return {};
    if (code == GRAPHICS_EXT_FUNC_CODE) {
      if (!readFrameControl(block, control_))
        return malformed("a graphic control extension of the wrong size");
    } else if (code == APPLICATION_EXT_FUNC_CODE && block[0] == 11) {
      EncodeError failed = application(gif, block);
      if (failed.happened()) return failed;
    }
    while (block != nullptr) {
      if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return giflibError(gif->Error);
    }
    return {};
  }

  EncodeError application(GifFileType* gif, GifByteType*& block) {
    const auto named = [&](const char* name) { return std::memcmp(block + 1, name, 11) == 0; };
    if (named("NETSCAPE2.0") || named("ANIMEXTS1.0")) {
      if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return giflibError(gif->Error);
      if (block == nullptr || block[0] < 3 || block[1] != 1)
        return malformed("a looping extension without its count");
      loopCount_ = block[2] | block[3] << 8;
      return {};
    }
    // Only the first of each kind is kept.
    const bool xmp = keep_.xmp && !keptXmp_ && named("XMP DataXMP");
    const bool icc = keep_.icc && !keptIcc_ && named("ICCRGBG1012");
    if (!xmp && !icc) return {};
    if (!readMetadata(gif, block, xmp, xmp ? metadata_.xmp : metadata_.icc)) return giflibError(gif->Error);
    (xmp ? keptXmp_ : keptIcc_) = true;
    return {};
  }

  EncodeResult finish() {
    if (encoder_ == nullptr) return EncodeResult::failure(malformed("no frames"));
    // What gif2webp makes of the loop count: none for a single frame; one
    // pass where the GIF names none; else the GIF's repeats plus the first
    // pass, but for 0 (for ever) and 65535.
    std::optional<int> loopCount = loopCount_;
    if (encoder_->frameCount() == 1) {
      loopCount.reset();
    } else if (!loopCount) {
      loopCount = 1;
    } else if (*loopCount > 0 && *loopCount < 65535) {
      *loopCount += 1;
    }
    if (loopCount == 0) loopCount.reset();
    if (loopCount) encoder_->setFinalLoopCount(*loopCount);
    encoder_->setMetadata(std::move(metadata_));
    return encoder_->finish();
  }

  EncodeSettings settings_;
  GifMetadata keep_;
  ImageLimits limits_;
  FrameControl control_;
  std::optional<int> loopCount_;
  MetadataChunks metadata_;
  bool keptIcc_ = false;
  bool keptXmp_ = false;
  Canvas frame_;     // Each frame's rectangle, drawn where it lies.
  Canvas canvas_;    // Composed, not yet disposed.
  Canvas previous_;  // Composed and disposed: what restore-to-previous restores.
  std::unique_ptr<AnimationEncode> encoder_;
};

}  // namespace

bool gifConversionBuilt() { return true; }

EncodeResult convertGif(const uint8_t* gif, size_t size, const EncodeSettings& settings, GifMetadata keep,
                        const ImageLimits& limits) {
  const GifOutline outline = outlineOf(gif, size);
  if (limits.withinPixelBudget(outline.width, outline.height) &&
      !limits.withinWorkBudget(outline.width * outline.height, outline.frames, size)) {
    return EncodeResult::failure(EncodeError::failed(
        "the GIF's " + std::to_string(outline.frames) + " frames of " + std::to_string(outline.width) +
        " x " + std::to_string(outline.height) + " are more work than its " + std::to_string(size) +
        " bytes allow: the work budget gives them " + std::to_string(limits.workFor(size)) +
        " pixels to compose and encode"));
  }
  MemoryInput input{gif, size, 0};
  int error = 0;
  const GifHolder file(DGifOpen(&input, readFromMemory, &error));
  if (file == nullptr) return EncodeResult::failure(giflibError(error));
  try {
    return Conversion(settings, keep, limits).run(file.get());
  } catch (const std::bad_alloc&) {
    return EncodeResult::failure(EncodeError::outOfMemory());
  }
}

#endif
