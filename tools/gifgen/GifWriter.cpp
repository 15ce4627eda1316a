/*
 * Builds GIF files in memory with giflib, from computed palettes and patterns, so the same
 * arguments give the same pixels. writeGif drives the encoder in the order the format needs:
 * version, screen, application extensions, comment, then frames, with a frame's control block
 * before its image. Output gathers through appendTo in the vector that writeGif returns once
 * closing the encoder has written the last byte. Errors that giflib reports become exceptions, and
 * writeGif closes the encoder before passing them on.
 */
#include "GifWriter.h"

#include <gif_lib.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <tuple>

namespace gifgen {

namespace {

// giflib's write callback. UserData is the pointer given to EGifOpen, here writeGif's vector;
// giflib takes a returned count other than length as a failed write.
int appendTo(GifFileType* gif, const GifByteType* bytes, int length) {
  auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  out->insert(out->end(), bytes, bytes + length);
  return length;
}

struct MapDeleter {
  void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};
using MapHolder = std::unique_ptr<ColorMapObject, MapDeleter>;

MapHolder mapOf(const std::vector<Rgb>& palette) {
  // An empty palette becomes a null map, which giflib takes as no palette at this level.
  if (palette.empty()) return nullptr;
  std::vector<GifColorType> colours;
  for (const Rgb& rgb : palette) colours.push_back(GifColorType{rgb[0], rgb[1], rgb[2]});
  // giflib copies the colours, so the vector may go. It returns null for a count that is not a
  // power of two, such as 10.
  MapHolder map(GifMakeMapObject(static_cast<int>(colours.size()), colours.data()));
  if (map == nullptr) throw std::runtime_error("a palette's size must be a power of two");
  return map;
}

void check(int result, const char* what) {
  if (result == GIF_ERROR) throw std::runtime_error(std::string("giflib cannot write ") + what);
}

void putApplication(GifFileType* gif, const char* name, const std::vector<std::vector<uint8_t>>& blocks) {
  check(EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE), "an extension");
  // The name must fill 11 bytes, 8 of identifier and 3 of authentication code, since the length is
  // fixed here. giflib puts a length byte before each block below, so a block may hold at most 255
  // bytes.
  check(EGifPutExtensionBlock(gif, 11, name), "an extension");
  for (const std::vector<uint8_t>& block : blocks) {
    check(EGifPutExtensionBlock(gif, static_cast<int>(block.size()), block.data()), "an extension");
  }
  check(EGifPutExtensionTrailer(gif), "an extension");
}

// ICC: the profile in sub-blocks of up to 255 bytes.
std::vector<std::vector<uint8_t>> iccBlocks(const std::vector<uint8_t>& icc) {
  std::vector<std::vector<uint8_t>> blocks;
  // 300 bytes give blocks of 255 and 45; an empty profile gives none.
  for (size_t at = 0; at < icc.size(); at += 255) {
    blocks.emplace_back(icc.begin() + static_cast<ptrdiff_t>(at),
                        icc.begin() + static_cast<ptrdiff_t>(std::min(icc.size(), at + 255)));
  }
  return blocks;
}

// XMP: the packet as it is, followed by the "magic trailer" that lets
// readers that walk sub-blocks find the end whatever byte they land on;
// read as sub-blocks, its bytes are their lengths and contents.
std::vector<std::vector<uint8_t>> xmpBlocks(const std::string& xmp) {
  std::vector<uint8_t> raw(xmp.begin(), xmp.end());
  raw.push_back(0x01);
  for (int value = 0xFF; value >= 0x00; --value) raw.push_back(static_cast<uint8_t>(value));
  std::vector<std::vector<uint8_t>> blocks;
  size_t at = 0;
  while (at < raw.size()) {
    // The byte landed on serves as a length, and giflib writes it back before the block, so the
    // file holds the packet's bytes unbroken. A packet that starts with '<' (60) first yields a
    // block of the 60 bytes after it. In the descending run, value v lies v + 1 bytes before the
    // end, so a block that starts there finishes exactly at the end of raw.
    const size_t length = raw[at];
    if (length == 0) break;
    if (at + 1 + length > raw.size()) throw std::runtime_error("XMP that the trailer cannot close");
    blocks.emplace_back(raw.begin() + static_cast<ptrdiff_t>(at + 1),
                        raw.begin() + static_cast<ptrdiff_t>(at + 1 + length));
    at += 1 + length;
  }
  return blocks;
}

void putFrame(GifFileType* gif, const GifFrame& frame) {
  if (frame.control) {
    const GifFrame::Control& control = *frame.control;
    // Disposal sits in bits 2 to 4 and the transparency flag in bit 0: disposal 2 with transparent
    // index 0 gives 9. Index 0 is a real choice, so a negative index stands for none.
    const uint8_t flags =
        static_cast<uint8_t>((control.dispose & 0x07) << 2 | (control.transparentIndex >= 0 ? 1 : 0));
    // The delay goes low byte first, 300 as 44 and 1, and has to fit 16 bits.
    const uint8_t block[4] = {
        flags, static_cast<uint8_t>(control.delayCs & 0xFF), static_cast<uint8_t>(control.delayCs >> 8),
        static_cast<uint8_t>(control.transparentIndex >= 0 ? control.transparentIndex : 0)};
    check(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, block), "a graphic control extension");
  }
  const MapHolder local = mapOf(frame.localPalette);
  if (local == nullptr && gif->Image.ColorMap != nullptr) {
    // giflib's encoder forgets, without freeing it, the previous frame's
    // palette when a frame brings none.
    GifFreeMapObject(gif->Image.ColorMap);
    // Cleared because the map is gone and closing the encoder would free it again.
    gif->Image.ColorMap = nullptr;
  }
  check(EGifPutImageDesc(gif, frame.x, frame.y, frame.width, frame.height, frame.interlace, local.get()),
        "an image descriptor");
  std::vector<int> rows;
  if (frame.interlace) {
    // giflib writes lines in the order given and only records the interlace flag, so the four
    // passes are made here. For 13 rows they are 0 8, 4 12, 2 6 10, then the odd rows.
    for (const auto& [first, step] : {std::pair{0, 8}, std::pair{4, 8}, std::pair{2, 4}, std::pair{1, 2}}) {
      for (int y = first; y < frame.height; y += step) rows.push_back(y);
    }
  } else {
    for (int y = 0; y < frame.height; ++y) rows.push_back(y);
  }
  std::vector<GifPixelType> line(static_cast<size_t>(frame.width));
  for (int y : rows) {
    // EGifPutLine takes a writable line and masks it in place, so it gets a copy and the spec
    // stays as it was. indexes has to hold width * height values.
    std::memcpy(line.data(), frame.indexes.data() + static_cast<size_t>(y) * static_cast<size_t>(frame.width),
                line.size());
    check(EGifPutLine(gif, line.data(), frame.width), "a line");
  }
}

GifSpec screen(int width, int height, int colours, int seed) {
  GifSpec spec;
  spec.width = width;
  spec.height = height;
  spec.globalPalette = rampPalette(colours, seed);
  spec.loopCount = 0;
  return spec;
}

GifFrame withControl(GifFrame frame, int delayCs, int dispose, int transparentIndex = -1) {
  frame.control = GifFrame::Control{delayCs, dispose, transparentIndex};
  return frame;
}

}  // namespace

std::vector<uint8_t> writeGif(const GifSpec& spec) {
  std::vector<uint8_t> bytes;
  int error = 0;
  GifFileType* gif = EGifOpen(&bytes, appendTo, &error);
  if (gif == nullptr) throw std::runtime_error("giflib cannot start a GIF");
  try {
    // Has to come before the screen descriptor, which writes the signature; true asks for GIF89a,
    // the version that has extensions.
    EGifSetGifVersion(gif, true);
    const MapHolder global = mapOf(spec.globalPalette);
    check(EGifPutScreenDesc(gif, spec.width, spec.height, 8, spec.backgroundIndex, global.get()), "a screen");
    // Tests whether a count is set, not its value: 0, which means looping for ever, still writes
    // the extension.
    if (spec.loopCount) {
      const int count = *spec.loopCount;
      // Sub-block 1 carries the count low byte first: 3 as 3 0, and 65535 as 255 255.
      putApplication(gif, "NETSCAPE2.0",
                     {{1, static_cast<uint8_t>(count & 0xFF), static_cast<uint8_t>(count >> 8)}});
    }
    if (!spec.icc.empty()) putApplication(gif, "ICCRGBG1012", iccBlocks(spec.icc));
    if (!spec.xmp.empty()) putApplication(gif, "XMP DataXMP", xmpBlocks(spec.xmp));
    if (!spec.comment.empty()) check(EGifPutComment(gif, spec.comment.c_str()), "a comment");
    for (const GifFrame& frame : spec.frames) putFrame(gif, frame);
  } catch (...) {
    // Releases the encoder; its result is dropped so that the first error is the one reported.
    EGifCloseFile(gif, &error);
    throw;
  }
  if (EGifCloseFile(gif, &error) == GIF_ERROR) throw std::runtime_error("giflib cannot finish a GIF");
  return bytes;
}

std::vector<Rgb> rampPalette(int count, int seed) {
  std::vector<Rgb> palette;
  for (int i = 0; i < count; ++i) {
    // The masks wrap the sums, negative ones too, into a byte: entry 1 of seed 1 is 48, 184, 249.
    // As 37 is odd, red alone differs between any two of up to 256 entries.
    palette.push_back(Rgb{static_cast<uint8_t>((i * 37 + seed * 11) & 0xFF),
                          static_cast<uint8_t>((i * 91 + seed * 53 + 40) & 0xFF),
                          static_cast<uint8_t>((255 - i * 13 + seed * 7) & 0xFF)});
  }
  return palette;
}

GifFrame patternFrame(int x, int y, int width, int height, int colours, int seed) {
  GifFrame frame;
  frame.x = x;
  frame.y = y;
  frame.width = width;
  frame.height = height;
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      // Cells 3 columns wide and 2 rows high share an index below colours. Column 4, row 2, seed 1
      // and 8 colours give (3 + 5 + 1) % 8 = 1. The next seed moves each index on by one.
      frame.indexes.push_back(static_cast<uint8_t>(((column / 3) * 3 + (row / 2) * 5 + seed) % colours));
    }
  }
  return frame;
}

std::vector<NamedGif> gifCorpus() {
  std::vector<NamedGif> corpus;
  // Writes the spec at once, so the code below may go on changing it and add it again.
  const auto add = [&](const std::string& name, const GifSpec& spec) {
    corpus.push_back({name, writeGif(spec)});
  };

  {
    GifSpec spec = screen(32, 24, 16, 1);
    for (int i = 0; i < 3; ++i) spec.frames.push_back(withControl(patternFrame(0, 0, 32, 24, 16, i), 10, 1));
    add("dispose-none", spec);
  }
  {
    GifSpec spec = screen(40, 30, 16, 2);
    spec.backgroundIndex = 2;
    spec.frames.push_back(withControl(patternFrame(0, 0, 40, 30, 16, 0), 8, 1));
    for (int i = 0; i < 4; ++i) {
      // Steps of 7 and 5 make neighbouring frames overlap, so the area cleared after one frame
      // lies partly under the next; the last ends at 35 by 26, inside the screen.
      spec.frames.push_back(
          withControl(patternFrame(3 + i * 7, 2 + i * 5, 11, 9, 16, i + 1), 8, 2, i % 2 == 0 ? 0 : -1));
    }
    add("dispose-background", spec);
  }
  {
    GifSpec spec = screen(36, 28, 8, 3);
    spec.frames.push_back(withControl(patternFrame(0, 0, 36, 28, 8, 0), 5, 1));
    // This frame and the next are both undone, so the canvas goes back to the full first frame
    // twice.
    spec.frames.push_back(withControl(patternFrame(4, 4, 12, 10, 8, 3), 5, 3));
    spec.frames.push_back(withControl(patternFrame(10, 8, 20, 14, 8, 5), 5, 3, 1));
    spec.frames.push_back(withControl(patternFrame(2, 20, 30, 6, 8, 6), 5, 0));
    spec.frames.push_back(withControl(patternFrame(1, 1, 5, 5, 8, 7), 5, 3));
    add("restore-previous", spec);
  }
  {
    // The background is the transparent index: a transparent background.
    GifSpec spec = screen(30, 20, 4, 4);
    spec.backgroundIndex = 0;
    spec.frames.push_back(withControl(patternFrame(0, 0, 30, 20, 4, 0), 7, 1, 0));
    spec.frames.push_back(withControl(patternFrame(5, 3, 20, 14, 4, 1), 7, 1, 2));
    spec.frames.push_back(withControl(patternFrame(0, 0, 30, 20, 4, 2), 7, 2, 3));
    add("transparency", spec);
  }
  {
    GifSpec spec = screen(24, 24, 2, 5);
    for (int i = 0; i < 4; ++i) {
      GifFrame frame = withControl(patternFrame(i * 2, i * 3, 16, 12, 32, i), 6, 1, i == 2 ? 5 : -1);
      frame.localPalette = rampPalette(32, 20 + i);
      spec.frames.push_back(frame);
    }
    // Back to the two screen colours after local palettes, which takes putFrame through its
    // release of the last local map.
    spec.frames.push_back(withControl(patternFrame(0, 0, 24, 24, 2, 9), 6, 0));
    add("local-palettes", spec);
  }
  {
    // No screen palette at all: every frame brings its own.
    GifSpec spec;
    spec.width = 20;
    spec.height = 16;
    spec.loopCount = 2;
    for (int i = 0; i < 3; ++i) {
      GifFrame frame = withControl(patternFrame(0, 0, 20, 16, 64, i), 9, 1);
      frame.localPalette = rampPalette(64, 40 + i);
      spec.frames.push_back(frame);
    }
    add("local-palettes-only", spec);
  }
  {
    GifSpec spec = screen(33, 29, 16, 6);
    // Short frames leave passes empty: 2 rows use the first and last pass, 1 row just the first.
    // The frames stand on the screen's bottom edge.
    for (int height : {29, 13, 5, 2, 1}) {
      GifFrame frame = withControl(patternFrame(1, 29 - height, 31, height, 16, height), 4, 1);
      frame.interlace = true;
      spec.frames.push_back(frame);
    }
    add("interlace", spec);
  }
  {
    GifSpec spec = screen(41, 37, 16, 7);
    spec.frames.push_back(withControl(patternFrame(0, 0, 41, 37, 16, 0), 3, 1));
    spec.frames.push_back(withControl(patternFrame(40, 36, 1, 1, 16, 1), 3, 1));
    spec.frames.push_back(withControl(patternFrame(13, 0, 3, 37, 16, 2), 3, 2));
    spec.frames.push_back(withControl(patternFrame(0, 17, 41, 1, 16, 3), 3, 1));
    spec.frames.push_back(withControl(patternFrame(7, 9, 5, 11, 16, 4), 3, 3, 4));
    add("small-frames", spec);
  }
  {
    GifSpec spec = screen(28, 20, 16, 8);
    const int delays[] = {0, 1, 2, 0, 11};
    for (int i = 0; i < 5; ++i)
      spec.frames.push_back(withControl(patternFrame(0, 0, 28, 20, 16, i), delays[i], 1));
    add("zero-delays", spec);
  }
  for (const auto& [name, loops] :
       {std::pair{"loop-3", std::optional<int>{3}}, std::pair{"loop-65535", std::optional<int>{65535}},
        std::pair{"no-loop-extension", std::optional<int>{}}}) {
    GifSpec spec = screen(16, 16, 8, 9);
    spec.loopCount = loops;
    for (int i = 0; i < 3; ++i) spec.frames.push_back(withControl(patternFrame(0, 0, 16, 16, 8, i), 12, 1));
    add(name, spec);
  }
  {
    GifSpec spec = screen(25, 19, 16, 10);
    spec.loopCount = 5;
    spec.frames.push_back(withControl(patternFrame(0, 0, 25, 19, 16, 0), 50, 1));
    add("single-frame", spec);
  }
  {
    GifSpec spec = screen(22, 18, 8, 11);
    spec.loopCount.reset();
    spec.backgroundIndex = 5;
    for (int i = 0; i < 3; ++i) {
      GifFrame frame = patternFrame(i * 3, i * 2, 14, 12, 8, i);
      frame.control.reset();
      spec.frames.push_back(frame);
    }
    add("no-control-extensions", spec);
  }
  {
    GifSpec spec = screen(20, 20, 16, 12);
    for (int i = 0; i < 300; ++i) spec.icc.push_back(static_cast<uint8_t>(i * 7 + 3));
    spec.xmp = "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF/></x:xmpmeta>";
    for (int i = 0; i < 2; ++i) spec.frames.push_back(withControl(patternFrame(0, 0, 20, 20, 16, i), 10, 1));
    add("metadata", spec);
  }
  {
    // A frame that reaches past the screen's right and bottom edges, and
    // the same with that frame cut to the screen.
    GifSpec spec = screen(30, 20, 16, 13);
    spec.frames.push_back(withControl(patternFrame(0, 0, 30, 20, 16, 0), 10, 1));
    const GifFrame overhanging = withControl(patternFrame(20, 12, 16, 12, 16, 1), 10, 1, 3);
    spec.frames.push_back(overhanging);
    add("past-the-screen", spec);
    GifFrame cut = overhanging;
    cut.width = 10;
    cut.height = 8;
    cut.indexes.clear();
    // The screen leaves 10 columns and 8 rows of the overhanging frame. Its index rows are 16
    // long, so the cut takes the first 10 values of each of the first 8 rows.
    for (int y = 0; y < cut.height; ++y) {
      for (int x = 0; x < cut.width; ++x)
        cut.indexes.push_back(overhanging.indexes[static_cast<size_t>(y * 16 + x)]);
    }
    spec.frames.back() = cut;
    add("past-the-screen-cut", spec);
  }
  return corpus;
}

std::vector<NamedGif> hostileGifs() {
  std::vector<NamedGif> gifs;
  const auto add = [&](const std::string& name, const GifSpec& spec) {
    gifs.push_back({name, writeGif(spec)});
  };
  // One-pixel frames on a large screen: a few bytes that ask for a screen's
  // worth of composing and encoding per frame.
  for (const auto& [name, side, frames] :
       {std::tuple{"two-pixels-on-8192", 8192, 2}, std::tuple{"sixty-pixels-on-4096", 4096, 60},
        std::tuple{"sixty-pixels-on-8192", 8192, 60}}) {
    GifSpec spec = screen(side, side, 2, 14);
    spec.loopCount.reset();
    for (int i = 0; i < frames; ++i) {
      // Frame i is the diagonal pixel (i, i), of index i % 2. As RGBA, a canvas of side 8192 takes
      // 256 MiB.
      GifFrame frame = patternFrame(i, i, 1, 1, 2, i);
      frame.control.reset();
      spec.frames.push_back(frame);
    }
    add(name, spec);
  }
  {
    // A screen wider than a still can be, with one frame: libwebp's encoder
    // fails to make it a still after assembling the file.
    GifSpec spec = screen(16400, 2, 2, 15);
    spec.frames.push_back(withControl(patternFrame(0, 0, 1, 1, 2, 0), 10, 1));
    add("one-frame-wider-than-a-still", spec);
  }
  {
    // Frames after the first that change nothing, and no looping extension.
    GifSpec spec = screen(12, 10, 8, 16);
    spec.loopCount.reset();
    // The same seed for both frames makes their pixels equal.
    for (int i = 0; i < 2; ++i) spec.frames.push_back(withControl(patternFrame(0, 0, 12, 10, 8, 0), 10, 1));
    add("unchanging-frames", spec);
  }
  return gifs;
}

std::vector<uint8_t> benchmarkGif(int width, int height, int frames) {
  GifSpec spec;
  spec.width = width;
  spec.height = height;
  spec.loopCount = 0;
  spec.globalPalette = rampPalette(256, 0);
  for (int i = 0; i < frames; ++i) {
    GifFrame frame;
    frame.width = width;
    frame.height = height;
    frame.control = GifFrame::Control{4, 1, -1};
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        // A landscape that pans, with a sun that moves against it.
        const double sky = static_cast<double>(y) / height;
        // The centre moves right from 0.2 of the width: halfway through the frames it is at 0.5.
        const double sun = std::hypot(x - width * (0.2 + 0.6 * i / frames), y - height * 0.3);
        // Bars 8 pixels wide move left by 3 a frame. The sky gives 0 to 95 and the bars add up to
        // 72, so the landscape ends at 167 and stays clear of the sun's 200 to 239.
        int index = static_cast<int>(sky * 96) + ((x + i * 3) / 8 % 4) * 24;
        if (sun < height * 0.12) index = 200 + static_cast<int>(sun) % 40;
        frame.indexes.push_back(static_cast<uint8_t>(index & 0xFF));
      }
    }
    if (i % 10 == 5) frame.localPalette = rampPalette(256, i);
    spec.frames.push_back(std::move(frame));
  }
  return writeGif(spec);
}

}  // namespace gifgen
