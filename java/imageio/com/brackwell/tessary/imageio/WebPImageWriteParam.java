package com.brackwell.tessary.imageio;

import com.brackwell.tessary.EncodeOptions;
import java.util.Locale;
import javax.imageio.ImageWriteParam;

/**
 * How {@link WebPImageWriter} encodes: {@link ImageWriteParam}'s compression types {@value
 * #LOSSY} and {@value #LOSSLESS} with a compression quality from 0 to 1 (libwebp's quality 0 to
 * 100 for lossy pictures, its effort for lossless ones), source region and subsampling; and, as
 * an extension, a size target ({@link #setMaxBytes}) and every other setting of {@link
 * EncodeOptions} ({@link #setEncodeOptions}: preset, alpha quality, near-lossless, sharp YUV, ...). An animation's frame durations and loop
 * count come with its metadata ({@link WebPImageMetadata}, {@link WebPStreamMetadata}).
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
  private EncodeOptions encodeOptions = EncodeOptions.defaults();

  /**
   * A param with libwebp's defaults.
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
   * The encoder's settings that this param starts from: an explicit compression mode, type and
   * quality, and a size target set here, replace theirs; the loop count and metadata come with the
   * image metadata.
   *
   * @param options the settings
   * @throws NullPointerException when {@code options} is null
   */
  public void setEncodeOptions(EncodeOptions options) {
    encodeOptions = java.util.Objects.requireNonNull(options, "options");
  }

  /**
   * The encoder's settings that this param starts from.
   *
   * @return the settings, libwebp's defaults unless set
   */
  public EncodeOptions getEncodeOptions() {
    return encodeOptions;
  }

  /**
   * The encoder options that {@code param} asks for, playing {@code loopCount} times; libwebp's
   * defaults for a null param or an unset mode.
   */
  static EncodeOptions optionsOf(ImageWriteParam param, int loopCount) {
    EncodeOptions.Builder options =
        (param instanceof WebPImageWriteParam ? ((WebPImageWriteParam) param).encodeOptions.toBuilder()
            : EncodeOptions.builder()).loopCount(loopCount);
    if (param == null) return options.build();
    if (param.canWriteCompressed() && param.getCompressionMode() == MODE_EXPLICIT) {
      // To a thousandth: 0.6f times 100 is 60.000004 in floats, and libwebp
      // should hear the 60 that was meant.
      float quality = Math.round(param.getCompressionQuality() * 100_000.0) / 1000f;
      options.lossless(LOSSLESS.equals(param.getCompressionType())).quality(quality);
    } else if (param.canWriteCompressed() && param.getCompressionMode() == MODE_DISABLED) {
      options.lossless(true);
    }
    if (param instanceof WebPImageWriteParam) {
      WebPImageWriteParam webp = (WebPImageWriteParam) param;
      if (webp.maxBytes > 0) options.maxBytes(webp.maxBytes);
    }
    return options.build();
  }
}
