package com.brackwell.tessary.imageio;

import com.brackwell.tessary.EncodeOptions;
import java.util.Locale;
import javax.imageio.ImageWriteParam;

/**
 * How {@link WebPImageWriter} encodes: {@link ImageWriteParam}'s compression types {@value
 * #LOSSY} and {@value #LOSSLESS} with a compression quality from 0 to 1 (libwebp's quality 0 to
 * 100 for lossy pictures, its effort for lossless ones), source region and subsampling; and, as
 * extensions, a size target ({@link #setMaxBytes}), each animation frame's duration ({@link
 * #setFrameDuration}) and the animation's loop count ({@link #setLoopCount}).
 *
 * <p>Without an explicit compression mode the picture is lossy at quality 75, libwebp's default.
 * {@code MODE_DISABLED} stores it losslessly, WebP's way of losing nothing.
 */
public final class WebPImageWriteParam extends ImageWriteParam {
  /** Lossy compression, libwebp's VP8. */
  public static final String LOSSY = "Lossy";

  /** Lossless compression, libwebp's VP8L. */
  public static final String LOSSLESS = "Lossless";

  private long maxBytes;
  private int frameDurationMs = 100;
  private int loopCount;

  /**
   * A param with libwebp's defaults, an animation frame of 100 ms and an endless loop.
   *
   * @param locale the locale of the compression type descriptions, or null
   */
  public WebPImageWriteParam(Locale locale) {
    super(locale);
    canWriteCompressed = true;
    compressionTypes = new String[] {LOSSY, LOSSLESS};
    compressionType = LOSSY;
    compressionQuality = 0.75f;
  }

  @Override
  public void setCompressionMode(int mode) {
    super.setCompressionMode(mode);
    // Explicit compression starts from libwebp's lossy default, so that a quality can be set
    // without choosing a type first.
    if (mode == MODE_EXPLICIT && compressionType == null) {
      compressionType = LOSSY;
      compressionQuality = 0.75f;
    }
  }

  @Override
  public boolean isCompressionLossless() {
    return LOSSLESS.equals(getCompressionType());
  }

  /**
   * Asks for the largest whole quality (up to the compression quality) whose file takes at most
   * {@code bytes}, found in at most nine encodes; 0 asks for none. A lossless picture must fit as
   * it is.
   *
   * @param bytes the size target, 0 or more
   * @throws IllegalArgumentException for a negative size
   */
  public void setMaxBytes(long bytes) {
    if (bytes < 0) throw new IllegalArgumentException("a size target is 0 or more bytes, not " + bytes);
    maxBytes = bytes;
  }

  /**
   * The size target.
   *
   * @return bytes, 0 for none
   */
  public long getMaxBytes() {
    return maxBytes;
  }

  /**
   * How long each animation frame written with this param shows.
   *
   * @param milliseconds 0 to 16777215
   * @throws IllegalArgumentException for a duration out of range
   */
  public void setFrameDuration(int milliseconds) {
    if (milliseconds < 0 || milliseconds > 0xFFFFFF) {
      throw new IllegalArgumentException("a frame shows 0 to 16777215 ms, not " + milliseconds);
    }
    frameDurationMs = milliseconds;
  }

  /**
   * How long an animation frame shows.
   *
   * @return milliseconds, 100 unless set
   */
  public int getFrameDuration() {
    return frameDurationMs;
  }

  /**
   * How many times the animation plays; taken from the param of its first frame.
   *
   * @param passes 0 (for ever) to 65535
   * @throws IllegalArgumentException for a count out of range
   */
  public void setLoopCount(int passes) {
    if (passes < 0 || passes > 65535) throw new IllegalArgumentException("a loop count is 0 to 65535, not " + passes);
    loopCount = passes;
  }

  /**
   * How many times the animation plays.
   *
   * @return passes, 0 for ever
   */
  public int getLoopCount() {
    return loopCount;
  }

  /** The encoder options that {@code param} asks for; libwebp's defaults for null or another param's unset mode. */
  static EncodeOptions optionsOf(ImageWriteParam param) {
    EncodeOptions.Builder options = EncodeOptions.builder();
    if (param == null) return options.build();
    if (param.canWriteCompressed() && param.getCompressionMode() == MODE_EXPLICIT) {
      options.lossless(LOSSLESS.equals(param.getCompressionType())).quality(param.getCompressionQuality() * 100);
    } else if (param.canWriteCompressed() && param.getCompressionMode() == MODE_DISABLED) {
      options.lossless(true);
    }
    if (param instanceof WebPImageWriteParam) {
      WebPImageWriteParam webp = (WebPImageWriteParam) param;
      options.maxBytes(webp.maxBytes).loopCount(webp.loopCount);
    }
    return options.build();
  }
}
