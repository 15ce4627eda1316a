// An animation composed at the size it is shown, on one canvas of that size,
// without a full-size canvas.
//
// Every frame is decoded at full size into a scratch of its own size and
// added onto the small canvas by area averaging in premultiplied space: a
// target pixel takes from each source pixel in proportion to how much of its
// area that pixel covers, with fractional coverage where a rectangle's edge
// cuts it. All weights come from one grid over the whole canvas, so
// rectangles that meet cover each target pixel exactly once in total; a
// target pixel whose area no frame touches is never written.
//
// Within a target pixel that a frame covers whole, the canvas beneath is
// taken as constant: a frame that blends gives S + (1 - Sa) * T, one that
// does not S, where S is the frame's premultiplied average over the target
// pixel and T the canvas. Target pixels that a rectangle's edge splits are
// composed exactly instead, from their full-size pixels (see SplitPixels),
// and so are those within which a frame's alpha changes, so that frames
// meeting inside a target pixel leave no seam: where every source pixel is
// opaque, so is the target pixel. While the whole canvas is
// known to be opaque (after a frame without alpha that covers it, and as
// long as frames blend over it or have no alpha), an edge cannot change how
// much of a target pixel is covered, and no pixel is kept.
//
// A lossy frame is decoded into planes of luma, chroma and alpha rather
// than RGBA, and summed as they are; only the averages are converted to RGB.
// That spares libwebp's conversion (and chroma upsampling) of every
// full-size pixel, the larger part of the cost beside decoding itself. The
// averages differ from those of converted pixels only where chroma changes
// sharply (libwebp spreads each chroma value a little into its neighbours'
// pixels, the planes give it to its own two by two) or a colour clips.
//
// A frame without alpha that covers the canvas has nothing beneath it: it is
// decoded by libwebp's own scaling, straight onto the canvas, without the
// full-size scratch. A key frame starts from a transparent canvas, as at
// full size, so composing from any key frame gives what playing gives.
//
// Where alpha changes within nearly every target pixel (noise, a target a
// pixel or two short of the canvas), keeping split pixels would cost more
// than the full-size canvas they stand in for. Once the kept pixels would
// take half of what a full-size canvas takes, the frames from the last key
// frame on are composed again on a full-size canvas (the Compositor's
// bytes), and from then on every target pixel that a frame or disposal
// changes is its exact premultiplied average (the others keep their bytes),
// until the next key frame starts afresh at the target size. So what a
// frame gives depends only on the frames from its key frame, played or
// sought, and composing at a target size costs at most about what composing
// at full size does, plus the averaging.
//
// The canvas holds premultiplied RGBA; straight alpha is made on delivery.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "compose/Compositor.h"
#include "compose/FrameCanvas.h"
#include "compose/SplitPixels.h"
#include "pixels/PageBuffer.h"
#include "pixels/ScaleAxis.h"
#include "pixels/YuvaPlanes.h"

class ScaledCompositor : public FrameCanvas {
 public:
  // Whether rows of a canvas sourceHeight tall can be summed into rows of
  // one `height` tall: each source row's weight must fit 16 bits and a
  // target row's sums 32, so the ratio of the heights, reduced, must have at
  // most 65535 parts. Only a canvas taller than 65535 pixels can miss that.
  static bool scalesHeight(uint32_t sourceHeight, uint32_t height);
  // A transparent canvas of width x height for frames of a sourceWidth x
  // sourceHeight canvas; 1 <= width <= sourceWidth and likewise the heights,
  // with scalesHeight. Null otherwise, or when there is no memory for it.
  static std::unique_ptr<ScaledCompositor> create(uint32_t sourceWidth, uint32_t sourceHeight, uint32_t width,
                                                  uint32_t height);

  bool draw(const Frame& frame, const Frame* previous, bool inPlace) override;
  void dispose(const Frame& frame) override;
  void clear() override;
  void copyTo(uint8_t* dst, size_t capacity) const override;
  void copyRows(uint8_t* rows, size_t stride, PixelLayout layout, const Area& area) const override;
  Area whole() const override { return Area::whole(x_.target, y_.target); }
  // Every target pixel that the frame's rectangle reaches, whole or in part.
  Area areaOf(const Frame& frame) const override;
  // The canvas, the scratch of the largest frame that libwebp does not scale
  // itself (planes for a lossy frame), the rows and weights of the
  // averaging, and the split pixels that the frames' edges can leave kept.
  size_t bytesHeld(const Frame* frames, size_t count) const override;

  // Premultiplied RGBA rows, width * 4 bytes apart.
  const uint8_t* canvas() const { return canvas_.get(); }

  bool keepsTooMuch() const override;
  FrameCanvas* composeAtFullSize() override;
  void composeAtTargetSize() override;

 private:
  enum class Mode { Blend, Replace };

  // A frame's decoded pixels: straight RGBA rows `rgbaStride` bytes apart,
  // or (rgba null) the planes of a lossy picture, whose sums are converted
  // to RGB once averaged.
  struct FrameRows {
    uint32_t width;
    const uint8_t* rgba;
    YuvaPlanes planes;
    size_t rgbaStride = size_t{width} * 4;

    // Adds source row `row` of the frame, weighted, onto `sums` (four per
    // source pixel).
    void addRow(uint32_t row, uint16_t weight, uint32_t* sums) const;
    // `count` of the frame's pixels from (column, row) on, straight RGBA.
    void straightRun(uint32_t column, uint32_t row, uint32_t count, uint8_t* out) const;
    // Row `row`'s first alpha value, the next alphaStep() bytes on; null
    // when the frame has no alpha.
    const uint8_t* alphaRow(uint32_t row) const;
    size_t alphaStep() const { return rgba != nullptr ? 4 : 1; }
    uint8_t alphaAt(uint32_t column, uint32_t row) const;
  };

  ScaledCompositor(ScaleAxis x, ScaleAxis y, PageBuffer canvas);
  // What the kept split pixels may take: half a full-size canvas.
  size_t keptBytesLimit() const;
  static bool scaledByLibwebp(const Frame& frame, uint32_t sourceWidth, uint32_t sourceHeight);
  // Draws a frame that libwebp does not scale, decoded into `pixels`.
  void drawDecoded(const Frame& frame, const Frame* previous, const FrameRows& pixels);
  // Keeps at full size the target pixels within which the frame's alpha
  // changes (see SplitPixels).
  void splitWhereAlphaChanges(const Frame& frame, const FrameRows& pixels);
  // Adds the frame's pixels, premultiplied, onto the canvas, writing only
  // the target pixels within `clip`.
  void add(const Frame& frame, const FrameRows& pixels, Mode mode, const Area& clip);
  // Writes each target pixel of `area` as the average of the full-size
  // canvas over it.
  void averageFullSize(const Area& area);
  // Sums one target row's column sums `down` (the frame's source rows,
  // weighted, per source pixel) across into its `columns` target columns:
  // premultiplied averages over whole target pixels, in rowSums_.
  void sumAcross(const Frame& frame, const uint32_t* down, uint32_t columns);
  template <typename Sum>
  void sumAcrossIn(const Frame& frame, const uint32_t* down, uint32_t columns);
  // The share of a target pixel that `covered` units leave uncovered: 0 when
  // they cover it whole, exactly.
  float uncoveredShare(uint64_t covered) const;
  // Averages the summed source rows `down` across and writes them into
  // target row `row`, from the frame's first target column on.
  void applyRow(uint32_t row, const Frame& frame, const uint32_t* down, const FrameRows& pixels, Mode mode,
                const Area& clip);
  uint8_t* pixel(uint32_t column, uint32_t row) {
    return canvas_.get() + (size_t{row} * x_.target + column) * 4;
  }
  size_t stride() const { return size_t{x_.target} * 4; }

  // What one frame's drawing works in, rebuilt every frame. Without a whole
  // column span, each source column's first target column (relative to the
  // frame's first) and its weights there and in the next; each target
  // column's coverage in units; the weighted sums of source rows for the two
  // open target rows; one target row averaged; what of the canvas stays
  // beneath each channel value of that row; the least and greatest alpha of
  // each source column over one target row.
  struct FrameWork {
    std::vector<uint32_t> columnTarget;
    std::vector<uint32_t> columnWeights;
    std::vector<uint64_t> columnCoverage;
    std::vector<uint32_t> rowAccumulators;
    std::vector<float> rowSums;
    std::vector<float> beneath;
    std::vector<uint8_t> alphaLow;
    std::vector<uint8_t> alphaHigh;
  };
  static FrameWork& frameWork();

  ScaleAxis x_;
  ScaleAxis y_;
  // Every overlap of a source and a target pixel along an axis is a whole
  // number of these units, so weights are the overlaps divided by them: the
  // sums stay small, and a weight of one (whole source pixels) is common.
  const uint32_t xStep_;
  const uint32_t yStep_;
  // Source columns per target column when that is a whole number, else 0
  // and each source column has weights of its own.
  const uint32_t columnSpan_;
  // Whether the sum over a whole target pixel, weights and all, fits 32 bits.
  const bool narrowSums_;
  PageBuffer canvas_;
  // Target pixels that rectangle edges split, kept at full size.
  SplitPixels split_;
  // The frames since the last key frame composed at full size, while the
  // split pixels would cost more (see above); null otherwise.
  std::unique_ptr<Compositor> full_;
  // Every pixel of the canvas is opaque; no pixel is kept then.
  bool opaque_ = false;
  // What bytesHeld has counted of the frames so far.
  struct HeldTally {
    size_t frames = 0;
    size_t largestScratch = 0;
    size_t widestFrame = 0;
    size_t splitPixels = 0;
    bool opaque = false;
  };
  mutable HeldTally held_;
};
