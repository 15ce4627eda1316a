package com.brackwell.tessary;

/**
 * One frame of an image as its container describes it, known without decoding: from {@link
 * Tessary#frameTable()}. Rectangles are in the image's own pixels, whatever target size frames are
 * delivered at. Immutable.
 */
public final class WebPFrame {
  private final int x;
  private final int y;
  private final int width;
  private final int height;
  private final int durationMs;
  private final int endTimeMs;
  private final int flags;

  WebPFrame(int x, int y, int width, int height, int durationMs, int endTimeMs, int flags) {
    this.x = x;
    this.y = y;
    this.width = width;
    this.height = height;
    this.durationMs = durationMs;
    this.endTimeMs = endTimeMs;
    this.flags = flags;
  }

  /**
   * The left edge of the frame's rectangle on the canvas.
   *
   * @return pixels from the canvas's left edge
   */
  public int x() {
    return x;
  }

  /**
   * The top edge of the frame's rectangle on the canvas.
   *
   * @return pixels from the canvas's top edge
   */
  public int y() {
    return y;
  }

  /**
   * The width of the frame's rectangle.
   *
   * @return pixels
   */
  public int width() {
    return width;
  }

  /**
   * The height of the frame's rectangle.
   *
   * @return pixels
   */
  public int height() {
    return height;
  }

  /**
   * How long the frame shows: as the file stores it, 0 to 16777215, or 100 for a frame of 10 ms or
   * less under {@linkplain Tessary#setBrowserFrameTiming browser timing}.
   *
   * @return milliseconds; 0 for a still
   */
  public int durationMs() {
    return durationMs;
  }

  /**
   * When the frame ends within its pass: the {@code timeStamp} that delivering it reports.
   *
   * @return milliseconds from the start of the pass, held at {@code Integer.MAX_VALUE}
   */
  public int endTimeMs() {
    return endTimeMs;
  }

  /**
   * Whether the frame's pixels may be translucent.
   *
   * @return true when its bitstream carries alpha
   */
  public boolean hasAlpha() {
    return (flags & Wire.FRAME_HAS_ALPHA) != 0;
  }

  /**
   * Whether the frame is stored losslessly.
   *
   * @return true for a VP8L bitstream, false for a lossy VP8 one
   */
  public boolean isLossless() {
    return (flags & Wire.FRAME_LOSSLESS) != 0;
  }

  /**
   * Whether the frame is blended over the canvas, rather than replacing its rectangle.
   *
   * @return true when it blends
   */
  public boolean blends() {
    return (flags & Wire.FRAME_BLENDS) != 0;
  }

  /**
   * Whether the frame's rectangle is cleared to transparent once it has shown.
   *
   * @return true when it is disposed to the background
   */
  public boolean disposesToBackground() {
    return (flags & Wire.FRAME_DISPOSES) != 0;
  }

  /**
   * Whether the frame needs nothing of the frames before it: seeking to it decodes it alone.
   *
   * @return true for a key frame
   */
  public boolean isKeyFrame() {
    return (flags & Wire.FRAME_KEY) != 0;
  }

  @Override
  public String toString() {
    return width + " x " + height + " at " + x + ", " + y + ", " + durationMs + " ms to " + endTimeMs + " ms"
        + (isLossless() ? ", lossless" : ", lossy") + (hasAlpha() ? ", alpha" : "") + (blends() ? ", blends" : "")
        + (disposesToBackground() ? ", disposed" : "") + (isKeyFrame() ? ", key frame" : "");
  }
}
