/*
 * Reads a GIF from memory along two separate paths. GifOutline::of hops over the raw bytes to
 * learn the screen size and frame count without calling giflib, while GifReader drives giflib,
 * which pulls its bytes through readFromMemory and moves strictly forward. A caller alternates
 * nextFrame, which takes in extensions and stops at an image descriptor, with readPixels, which
 * uses up that image's rows; the next record can be read once those are consumed. Extensions on
 * the way fill the shared control, loop count and metadata, so the last two are complete when
 * nextFrame finds no more frames.
 */
#include "gif/GifReader.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF;

// A palette colour as the file's background colour takes it: ARGB.
uint32_t argbOf(const GifColorType& colour) {
  return 0xFF000000u | uint32_t{colour.Red} << 16 | uint32_t{colour.Green} << 8 | colour.Blue;
}

// A palette colour as a canvas pixel: RGBA bytes in a little-endian word.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "canvas pixels are RGBA bytes in little-endian words");
// Red and blue trade places compared with argbOf: red 0x11, green 0x22, blue 0x33 give 0xFF332211
// here, which lies in memory as 11 22 33 FF, and 0xFF112233 there.
uint32_t pixelOf(const GifColorType& colour) {
  return 0xFF000000u | uint32_t{colour.Blue} << 16 | uint32_t{colour.Green} << 8 | colour.Red;
}

struct MemoryInput {
  const uint8_t* bytes;
  size_t size;
  size_t offset;
};

// The offset never passes the size, so the subtraction cannot wrap. At the end of the input the
// count comes back short or 0, which is how giflib learns that the file is cut off.
int readFromMemory(GifFileType* gif, GifByteType* out, int length) {
  auto* input = static_cast<MemoryInput*>(gif->UserData);
  const size_t count = std::min(static_cast<size_t>(std::max(length, 0)), input->size - input->offset);
  // An empty input may have no bytes at all to copy from.
  if (count > 0) std::memcpy(out, input->bytes + input->offset, count);
  input->offset += count;
  return static_cast<int>(count);
}

EncodeError malformed(const std::string& how) { return EncodeError::failed("malformed GIF: " + how); }

// Running out of memory is kept apart from a malformed file. GifErrorString gives null for codes
// it does not know, so the number stands in.
EncodeError giflibError(int code) {
  if (code == D_GIF_ERR_NOT_ENOUGH_MEM) return EncodeError::outOfMemory();
  const char* text = GifErrorString(code);
  return malformed(text != nullptr ? text : "giflib error " + std::to_string(code));
}

// The block starts with its length byte, and the length is checked before the four bytes behind it
// are read. False leaves the control untouched.
bool readFrameControl(const GifByteType* block, GifFrameControl& control) {
  if (block[0] != 4) return false;
  const int flags = block[1];
  // The delay is a little-endian count of hundredths of a second: bytes 10 and 0 give 100 ms. The
  // largest, 65535, gives 655350, well within an int.
  control.durationMs = (block[2] | block[3] << 8) * 10;
  // Disposal values 0, 1 and 4 to 7 all end in the default and leave the frame in place.
  switch ((flags >> 2) & 0x07) {
    case 2:
      control.dispose = GifDispose::Background;
      break;
    case 3:
      control.dispose = GifDispose::RestorePrevious;
      break;
    default:
      control.dispose = GifDispose::None;
  }
  control.transparentIndex = (flags & 0x01) != 0 ? block[4] : GifFrameControl::kNoTransparentIndex;
  return true;
}

// One row of palette indexes as canvas pixels; false for an index past the
// palette.
bool remapRow(const ColorMapObject& map, const GifPixelType* indexes, int count, int transparentIndex,
              uint32_t* out) {
  for (int i = 0; i < count; ++i) {
    // Tested before the palette's bound, so a transparent index may lie past the palette without
    // failing the row. With no transparent index the value is -1, which no unsigned index equals.
    if (indexes[i] == transparentIndex) {
      out[i] = GifCanvas::kTransparent;
    } else if (indexes[i] < map.ColorCount) {
      out[i] = pixelOf(map.Colors[indexes[i]]);
    } else {
      return false;
    }
  }
  return true;
}

// An application extension's metadata, its sub-blocks joined: whole for XMP
// (whose length bytes are part of it) less its 257 bytes of padding, less
// the length bytes for ICC.
bool readMetadata(GifFileType* gif, GifByteType*& block, bool xmp, std::vector<uint8_t>& out) {
  out.clear();
  while (true) {
    if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
    if (block == nullptr) break;
    // giflib's block begins with its length byte. For a block of length 5, XMP takes 6 bytes,
    // because the packet's own text was read as lengths, and ICC takes the 5 that follow.
    const GifByteType* from = xmp ? block : block + 1;
    const size_t size = xmp ? size_t{block[0]} + 1 : block[0];
    out.insert(out.end(), from, from + size);
  }
  constexpr size_t kXmpPadding = 257;
  // The padding's closing zero ends the sub-blocks and arrives as a null block, so 257 bytes are
  // cut. A result of 257 bytes or fewer is left whole.
  if (xmp && out.size() > kXmpPadding) out.resize(out.size() - kXmpPadding);
  return true;
}

}  // namespace

// Lives on the heap behind a pointer, so moving the owner does not move `input`. Members are
// destroyed in reverse order, which closes the file while its input still exists.
struct GifReader::Giflib {
  struct Closer {
    void operator()(GifFileType* gif) const {
      int error = 0;
      DGifCloseFile(gif, &error);
    }
  };

  // giflib reads through `input`, which must stay where it is.
  MemoryInput input;
  std::unique_ptr<GifFileType, Closer> file;
};

GifOutline GifOutline::of(const uint8_t* gif, size_t size) {
  GifOutline outline;
  constexpr size_t kScreenEnd = 13;
  // Too short for a header and screen descriptor: the outline stays all zeros.
  if (size < kScreenEnd) return outline;
  outline.width = static_cast<uint64_t>(gif[6] | gif[7] << 8);
  outline.height = static_cast<uint64_t>(gif[8] | gif[9] << 8);
  const auto paletteBytes = [](uint8_t flags) {
    // The top bit says that a palette follows, and the low three bits n give 2^(n+1) colours of
    // three bytes: n = 7 gives 3 << 8 = 768 bytes.
    return (flags & 0x80) != 0 ? size_t{3} << ((flags & 7) + 1) : 0;
  };
  size_t at = kScreenEnd + paletteBytes(gif[10]);
  // Data sub-blocks: a length byte and as many bytes, until a length of 0.
  const auto skipBlocks = [&] {
    while (at < size) {
      const size_t length = gif[at++];
      if (length == 0) return;
      // May land past the end in a truncated file. Both loops then stop, and a frame cut off in
      // its data still counts.
      at += length;
    }
  };
  constexpr uint8_t kExtension = 0x21;
  constexpr uint8_t kImage = 0x2C;
  constexpr size_t kImageHeader = 10;
  while (at < size) {
    if (gif[at] == kExtension) {
      // Steps over the introducer and the label to the first length byte.
      at += 2;
      skipBlocks();
    } else if (gif[at] == kImage && at + kImageHeader <= size) {
      if ((outline.width == 0 || outline.height == 0) && outline.frames == 0) {
        outline.width = static_cast<uint64_t>(gif[at + 5] | gif[at + 6] << 8);
        outline.height = static_cast<uint64_t>(gif[at + 7] | gif[at + 8] << 8);
      }
      // The descriptor's ten bytes, the frame's own palette if it has one, and one byte for the
      // LZW minimum code size come before the data sub-blocks.
      at += kImageHeader + paletteBytes(gif[at + 9]) + 1;
      skipBlocks();
      ++outline.frames;
    } else {
      break;
    }
  }
  return outline;
}

std::unique_ptr<GifReader> GifReader::open(const uint8_t* gif, size_t size, GifMetadata keep,
                                           EncodeError& why) {
  auto giflib = std::make_unique<Giflib>();
  giflib->input = MemoryInput{gif, size, 0};
  int error = 0;
  // DGifOpen already reads the header through the callback, so `input` has to be filled in first.
  giflib->file.reset(DGifOpen(&giflib->input, readFromMemory, &error));
  if (giflib->file == nullptr) {
    why = giflibError(error);
    return nullptr;
  }
  return std::unique_ptr<GifReader>(new GifReader(std::move(giflib), keep));
}

GifReader::GifReader(std::unique_ptr<Giflib> giflib, GifMetadata keep)
    : giflib_(std::move(giflib)), keep_(keep) {}

// Defined here because destroying the pointer needs the complete Giflib type.
GifReader::~GifReader() = default;

int GifReader::screenWidth() const { return giflib_->file->SWidth; }

int GifReader::screenHeight() const { return giflib_->file->SHeight; }

// Uses whichever control is current, so the answer reflects the first frame's transparency between
// the first nextFrame and the second. The transparent index is compared before the palette is
// consulted, so it wins even where the palette is missing.
uint32_t GifReader::backgroundArgb() const {
  const GifFileType* gif = giflib_->file.get();
  const int index = gif->SBackGroundColor;
  const ColorMapObject* map = gif->SColorMap;
  if (control_.transparentIndex != GifFrameControl::kNoTransparentIndex &&
      index == control_.transparentIndex) {
    return GifCanvas::kTransparent;
  }
  if (map == nullptr || map->Colors == nullptr || index >= map->ColorCount) return kWhite;
  return argbOf(map->Colors[index]);
}

GifRect GifReader::frameRect() const {
  const GifImageDesc& image = giflib_->file->Image;
  return GifRect{image.Left, image.Top, image.Width, image.Height};
}

// The descriptor stays in giflib's Image, where frameRect and readPixels look for it. The control
// is reset on entry and not when a frame is found, so control() keeps describing the frame at hand
// until the next call.
EncodeError GifReader::nextFrame(bool& found) {
  found = false;
  // A frame's control extension is optional: one without starts from the
  // defaults.
  if (frameTaken_) control_ = GifFrameControl();
  frameTaken_ = false;
  GifFileType* gif = giflib_->file.get();
  while (true) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) return giflibError(gif->Error);
    // The regular end: no error, and `found` still false. A file that stops without its terminator
    // fails in DGifGetRecordType instead.
    if (type == TERMINATE_RECORD_TYPE) return {};
    if (type == EXTENSION_RECORD_TYPE) {
      EncodeError failed = extension();
      if (failed.happened()) return failed;
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif) == GIF_ERROR) return giflibError(gif->Error);
    GifImageDesc& image = gif->Image;
    // Some broken GIFs give a screen of 0 x 0: the first frame's size serves.
    if (gif->SWidth == 0 || gif->SHeight == 0) {
      // The frame now defines the screen, so its offset is dropped to make it fill that screen.
      // `image` refers to giflib's own record, so frameRect sees these changes.
      image.Left = 0;
      image.Top = 0;
      gif->SWidth = image.Width;
      gif->SHeight = image.Height;
      if (gif->SWidth <= 0 || gif->SHeight <= 0) return malformed("the screen has no size");
    }
    // Some even more broken GIFs give a frame of no size: the screen's.
    if (image.Width == 0 || image.Height == 0) {
      image.Width = gif->SWidth;
      image.Height = gif->SHeight;
    }
    found = true;
    frameTaken_ = true;
    return {};
  }
}

EncodeError GifReader::readPixels(GifCanvas& canvas) {
  GifFileType* gif = giflib_->file.get();
  // The frame's own palette takes precedence over the screen's.
  const ColorMapObject* map = gif->Image.ColorMap != nullptr ? gif->Image.ColorMap : gif->SColorMap;
  if (map != nullptr && (map->Colors == nullptr || map->ColorCount <= 0))
    return malformed("an empty palette");
  const GifRect rect = frameRect();
  const GifRect visible = canvas.onScreen(rect);
  std::vector<GifPixelType> indexes(static_cast<size_t>(rect.width));
  std::vector<uint32_t> row(static_cast<size_t>(rect.width));
  const auto readRow = [&](int y) -> EncodeError {
    // Every row is decoded, even one that is not drawn, because the compressed data is sequential
    // and skipping a row would hand its pixels to the next.
    if (DGifGetLine(gif, indexes.data(), rect.width) == GIF_ERROR) return giflibError(gif->Error);
    if (map == nullptr || y >= visible.height) return {};
    // The whole row is checked, so a bad index fails the frame even when it lies in the part cut
    // off by the screen.
    if (!remapRow(*map, indexes.data(), rect.width, control_.transparentIndex, row.data())) {
      return malformed("a colour index past the palette");
    }
    std::copy(row.begin(), row.begin() + visible.width, canvas.frameRow(rect.y + y) + rect.x);
    return {};
  };
  EncodeError failed;
  if (gif->Image.Interlace) {
    // The four passes together visit each row once. For a height of 10 they give rows 0, 8, then
    // 4, then 2, 6, then 1, 3, 5, 7, 9.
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

EncodeError GifReader::extension() {
  GifFileType* gif = giflib_->file.get();
  int code = 0;
  GifByteType* block = nullptr;
  if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return giflibError(gif->Error);
  if (block == nullptr) return {};
  if (code == GRAPHICS_EXT_FUNC_CODE) {
    if (!readFrameControl(block, control_)) return malformed("a graphic control extension of the wrong size");
  } else if (code == APPLICATION_EXT_FUNC_CODE && block[0] == 11) {
    EncodeError failed = application(block);
    if (failed.happened()) return failed;
  }
  // Uses up the sub-blocks left over, so that the next record is read from its start. A callee
  // that already reached the end has set `block` to null, and nothing is read here.
  while (block != nullptr) {
    if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return giflibError(gif->Error);
  }
  return {};
}

// The caller has checked that the block holds 11 bytes, which the name comparison relies on.
// `block` is passed by reference so that the caller goes on from wherever reading stopped.
EncodeError GifReader::application(uint8_t*& block) {
  GifFileType* gif = giflib_->file.get();
  const auto named = [&](const char* name) { return std::memcmp(block + 1, name, 11) == 0; };
  if (named("NETSCAPE2.0") || named("ANIMEXTS1.0")) {
    if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return giflibError(gif->Error);
    if (block == nullptr || block[0] < 3 || block[1] != 1)
      return malformed("a looping extension without its count");
    // The count is little-endian: a block of 3, 1, 5, 0 gives 5. A later looping extension
    // replaces the count of an earlier one.
    loopCount_ = block[2] | block[3] << 8;
    return {};
  }
  // Only the first of each kind is kept.
  const bool xmp = keep_.xmp && !keptXmp_ && named("XMP DataXMP");
  const bool icc = keep_.icc && !keptIcc_ && named("ICCRGBG1012");
  if (!xmp && !icc) return {};
  // The kind is marked as kept after a complete read, and then even when the payload was empty.
  if (!readMetadata(gif, block, xmp, xmp ? metadata_.xmp : metadata_.icc)) return giflibError(gif->Error);
  (xmp ? keptXmp_ : keptIcc_) = true;
  return {};
}
