// What an animation's frames are composed on: the full-size canvas
// (Compositor), or one at the size the frames are shown (ScaledCompositor).
#pragma once

#include <cstddef>
#include <cstdint>

#include "compose/Frame.h"
#include "pixels/Area.h"
#include "pixels/PageBuffer.h"
#include "pixels/PixelRows.h"

class FrameCanvas {
 public:
  virtual ~FrameCanvas() = default;

  // Draws `frame`, whose predecessor in the pass is `previous` (null for the
  // first frame). Answers false when its bitstream cannot be decoded (or its
  // scratch cannot be had): the frame then draws nothing, so the canvas holds
  // what it held, except that a key frame's rectangle is transparent.
  //
  // With `inPlace`, a canvas may decode a frame that does not blend straight
  // onto itself; should that fail part-way, its rectangle keeps the rows
  // decoded before the failure, and the caller composes the canvas again.
  virtual bool draw(const Frame& frame, const Frame* previous, bool inPlace) = 0;
  // Clears the frame's rectangle when it is disposed to the background.
  virtual void dispose(const Frame& frame) = 0;
  // Makes the whole canvas transparent.
  virtual void clear() = 0;

  // The canvas as tight RGBA rows, straight alpha: the first `capacity`
  // bytes of it, at most.
  virtual void copyTo(uint8_t* dst, size_t capacity) const = 0;
  // The pixels of `area` of the canvas into rows `stride` bytes apart that
  // hold the whole canvas from `rows` on, laid out as `layout` says; the
  // pixels outside `area` are left alone.
  virtual void copyRows(uint8_t* rows, size_t stride, PixelLayout layout, const Area& area) const = 0;

  // The canvas's own pixels, and those that drawing or disposing `frame`
  // (a rectangle of the animation's canvas) may change.
  virtual Area whole() const = 0;
  virtual Area areaOf(const Frame& frame) const = 0;

  // What composing the `count` frames of a pass at `frames` on this canvas
  // may hold at most: the canvas and, while a frame is drawn, the largest
  // scratch (counted against each decoder, though the drawing thread's
  // scratch is shared). A table only grows: each call passes the frames of
  // the one before and maybe more after them, and each frame is counted
  // once, so that a table that grows frame by frame costs no more in all.
  virtual size_t bytesHeld(const Frame* frames, size_t count) const = 0;

  // For a canvas at a target size: whether what it keeps to compose the
  // frames since the last key frame exactly has grown past what a full-size
  // canvas would cost. The caller then asks it to composeAtFullSize(), and
  // at the next key frame to composeAtTargetSize() alone again. Canvases at
  // full size keep nothing.
  virtual bool keepsTooMuch() const { return false; }
  // Composes from now on on a full-size canvas, and writes each target pixel
  // that a frame or disposal changes as that canvas's average over it; the
  // pixels it holds stay as they are. Answers the full-size canvas,
  // transparent, for the caller to draw the frames since the last key frame
  // on before the next one comes; null, with nothing changed, when there is
  // no memory for it.
  virtual FrameCanvas* composeAtFullSize() { return nullptr; }
  // Gives the full-size canvas back, if any: frames are composed on this
  // canvas alone again.
  virtual void composeAtTargetSize() {}

 protected:
  // Decodes the frame's bitstream into tight RGBA rows of its own size in
  // the thread's scratch, straight alpha. Null when there is no memory for
  // them or the bitstream cannot be decoded.
  static const uint8_t* decodeAside(const Frame& frame);

  // Where a frame is decoded aside while it is drawn: one per thread,
  // shared by every canvas drawn on it and as large as the largest frame it
  // has drawn, so that a canvas between frames holds only its pixels (a
  // hundred players decoding on four threads hold four scratches, not a
  // hundred).
  static Scratch& threadScratch();
};
