package com.brackwell.tessary;

/**
 * Image and frame information that {@link Tessary} writes after {@code initialize} and after
 * every {@code nextFrame}.
 *
 * <p>Values that libwebp reports as unsigned 32-bit numbers are stored bit for bit, so a value
 * of 2<sup>31</sup> or more reads as negative: an opaque white background, 0xFFFFFFFF, reads as
 * -1.
 */
public class WebPInfo {
  /** Canvas width in pixels; 0 when the bytes are not a WebP image that libwebp can parse. */
  public int canvasWidth;
  /** Canvas height in pixels. */
  public int canvasHeight;
  /** Width of the last frame requested (the canvas width for animations); 0 before the first. */
  public int width;
  /** Height of the last frame requested; 0 before the first. */
  public int height;
  /** Background colour as libwebp reports it: alpha in the top byte, then red, green, blue. */
  public int backgroundColor;
  /** Number of passes an animation plays; 0 loops for ever. */
  public int loopCount;
  /** Number of frames of the image. */
  public int frameCount;
  /** End time in milliseconds, from the start of the pass, of the last animation frame. */
  public int timeStamp;

  /**
   * Bytes of one RGBA frame of the whole canvas.
   *
   * @return {@code canvasWidth * canvasHeight * 4}
   */
  public long frameBytes() {
    return (long) canvasWidth * canvasHeight * 4;
  }

  @Override
  public String toString() {
    return String.format(
        "WebPInfo[canvas=%dx%d, frame=%dx%d, background=#%08X, loopCount=%d, frameCount=%d,"
            + " timeStamp=%d]",
        canvasWidth, canvasHeight, width, height, backgroundColor, loopCount, frameCount,
        timeStamp);
  }
}
