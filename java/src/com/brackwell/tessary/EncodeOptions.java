package com.brackwell.tessary;

/**
 * How {@link StillEncoder#encode(android.graphics.Bitmap, String, EncodeOptions)} and {@link
 * AnimationEncoder} encode: lossy or lossless, quality, effort, libwebp's finer settings (those of
 * {@code cwebp}: preset, alpha quality, near-lossless, sharp YUV, autofilter, threads), the ICC,
 * EXIF and XMP metadata the file carries, and for animations the loop count and how frames are
 * stored. Immutable and safe to share between threads; the defaults are libwebp's own, and each
 * setting gives the bytes that {@code cwebp} gives with its flag.
 *
 * <pre>{@code
 * EncodeOptions sticker = EncodeOptions.builder().quality(80).method(6).maxBytes(500_000).build();
 * EncodeOptions screenshot = EncodeOptions.builder().lossless(true).build();
 * }</pre>
 *
 * <p>Every value is checked when it is set: out of range, the builder throws {@link
 * IllegalArgumentException} at once, so no native call ever sees a bad value.
 */
public final class EncodeOptions {
  // Read by name by the native side.
  private final boolean lossless;
  private final float quality;
  private final int method;
  private final boolean exact;
  private final int loopCount;
  private final int minKeyFrameDistance;
  private final int maxKeyFrameDistance;
  private final boolean minimizeSize;
  private final boolean allowMixed;
  private final long maxBytes;
  private final int presetCode;
  private final int alphaQuality;
  private final int nearLossless;
  private final boolean sharpYuv;
  private final boolean autofilter;
  private final boolean multithreaded;
  private final byte[] icc;
  private final byte[] exif;
  private final byte[] xmp;
  private final int cropX;
  private final int cropY;
  private final int cropWidth;
  private final int cropHeight;
  private final int resizeWidth;
  private final int resizeHeight;

  /**
   * libwebp's presets: starting points for the filter, spatial noise shaping and segment settings
   * that suit a kind of picture, as {@code cwebp -preset} names them. The other settings override
   * what a preset sets.
   */
  public enum Preset {
    /** libwebp's defaults. */
    DEFAULT,
    /** A digital picture, such as a portrait or an indoor shot. */
    PICTURE,
    /** An outdoor photograph with natural lighting. */
    PHOTO,
    /** A hand or line drawing, with high-contrast details. */
    DRAWING,
    /** A small colourful image. */
    ICON,
    /** Text-like content. */
    TEXT
  }

  private static final EncodeOptions DEFAULTS = builder().build();

  private EncodeOptions(Builder builder) {
    lossless = builder.lossless;
    quality = builder.quality;
    method = builder.method;
    exact = builder.exact;
    loopCount = builder.loopCount;
    minKeyFrameDistance = builder.minKeyFrameDistance;
    maxKeyFrameDistance = builder.maxKeyFrameDistance;
    minimizeSize = builder.minimizeSize;
    allowMixed = builder.allowMixed;
    maxBytes = builder.maxBytes;
    presetCode = builder.preset.ordinal();
    alphaQuality = builder.alphaQuality;
    nearLossless = builder.nearLossless;
    sharpYuv = builder.sharpYuv;
    autofilter = builder.autofilter;
    multithreaded = builder.multithreaded;
    icc = builder.icc;
    exif = builder.exif;
    xmp = builder.xmp;
    cropX = builder.cropX;
    cropY = builder.cropY;
    cropWidth = builder.cropWidth;
    cropHeight = builder.cropHeight;
    resizeWidth = builder.resizeWidth;
    resizeHeight = builder.resizeHeight;
  }

  /**
   * libwebp's defaults: lossy at quality 75, method 4, colours under transparent pixels may be
   * changed, animations loop for ever with key frames left to the encoder.
   *
   * @return the default options
   */
  public static EncodeOptions defaults() {
    return DEFAULTS;
  }

  /**
   * A builder that starts from the {@linkplain #defaults() defaults}.
   *
   * @return a new builder
   */
  public static Builder builder() {
    return new Builder();
  }

  /**
   * A builder that starts from these options.
   *
   * @return a new builder
   */
  public Builder toBuilder() {
    Builder builder = new Builder();
    builder.lossless = lossless;
    builder.quality = quality;
    builder.method = method;
    builder.exact = exact;
    builder.loopCount = loopCount;
    builder.minKeyFrameDistance = minKeyFrameDistance;
    builder.maxKeyFrameDistance = maxKeyFrameDistance;
    builder.minimizeSize = minimizeSize;
    builder.allowMixed = allowMixed;
    builder.maxBytes = maxBytes;
    builder.preset = preset();
    builder.alphaQuality = alphaQuality;
    builder.nearLossless = nearLossless;
    builder.sharpYuv = sharpYuv;
    builder.autofilter = autofilter;
    builder.multithreaded = multithreaded;
    builder.icc = icc;
    builder.exif = exif;
    builder.xmp = xmp;
    builder.cropX = cropX;
    builder.cropY = cropY;
    builder.cropWidth = cropWidth;
    builder.cropHeight = cropHeight;
    builder.resizeWidth = resizeWidth;
    builder.resizeHeight = resizeHeight;
    return builder;
  }

  /**
   * Whether pictures are stored losslessly.
   *
   * @return true for lossless
   */
  public boolean lossless() {
    return lossless;
  }

  /**
   * Lossy: the quality, 0 (smallest) to 100 (best). Lossless: the effort, 0 (fastest) to 100
   * (smallest file).
   *
   * @return the quality
   */
  public float quality() {
    return quality;
  }

  /**
   * The method, 0 (fastest) to 6 (smallest file for the quality).
   *
   * @return the method
   */
  public int method() {
    return method;
  }

  /**
   * Whether the colour under fully transparent pixels is kept exactly.
   *
   * @return true to keep it
   */
  public boolean exact() {
    return exact;
  }

  /**
   * Animations: how many times they play; 0 for ever.
   *
   * @return the loop count
   */
  public int loopCount() {
    return loopCount;
  }

  /**
   * Animations: the fewest frames between key frames.
   *
   * @return the distance; meaningful when {@link #maxKeyFrameDistance()} is not 0
   */
  public int minKeyFrameDistance() {
    return minKeyFrameDistance;
  }

  /**
   * Animations: the most frames between key frames (frames that need none before them, where a
   * viewer can start); 0 leaves that to the encoder.
   *
   * @return the distance, or 0
   */
  public int maxKeyFrameDistance() {
    return maxKeyFrameDistance;
  }

  /**
   * Animations: whether every way of storing each frame is tried for the smallest file (slower).
   *
   * @return true to search
   */
  public boolean minimizeSize() {
    return minimizeSize;
  }

  /**
   * Animations: whether each frame may be lossy or lossless, whichever is smaller.
   *
   * @return true to mix
   */
  public boolean allowMixed() {
    return allowMixed;
  }

  /**
   * The size target: when not 0, the file takes at most this many bytes, encoded at the largest
   * whole quality (up to {@link #quality()}) that fits; found in at most nine encodes. A lossless
   * file is encoded once (its quality is effort) and must fit as it is.
   *
   * @return the most bytes the file may take, or 0 for no target
   */
  public long maxBytes() {
    return maxBytes;
  }

  /**
   * The preset applied before the other settings ({@code cwebp -preset}).
   *
   * @return the preset
   */
  public Preset preset() {
    return Preset.values()[presetCode];
  }

  /**
   * Lossy: the quality of the alpha plane, 0 (smallest) to 100 (lossless alpha, the default);
   * {@code cwebp -alpha_q}.
   *
   * @return the alpha quality
   */
  public int alphaQuality() {
    return alphaQuality;
  }

  /**
   * Lossless: near-lossless preprocessing, 0 (strongest, smallest) to 100 (off, the default);
   * {@code cwebp -near_lossless}, which also turns lossless on.
   *
   * @return the near-lossless level
   */
  public int nearLossless() {
    return nearLossless;
  }

  /**
   * Lossy: whether RGB becomes YUV by libwebp's sharper and slower conversion ({@code cwebp
   * -sharp_yuv}), which keeps thin coloured edges crisp.
   *
   * @return true for sharp YUV
   */
  public boolean sharpYuv() {
    return sharpYuv;
  }

  /**
   * Lossy: whether the encoder chooses the filter strength itself ({@code cwebp -af}).
   *
   * @return true for the encoder's choice
   */
  public boolean autofilter() {
    return autofilter;
  }

  /**
   * Whether libwebp may use more than one thread for a picture ({@code cwebp -mt}); the file's
   * bytes are the same either way.
   *
   * @return true to use threads
   */
  public boolean multithreaded() {
    return multithreaded;
  }

  /**
   * The ICC profile that the file carries.
   *
   * @return a copy of the profile, or null for none
   */
  public byte[] iccProfile() {
    return icc != null ? icc.clone() : null;
  }

  /**
   * The EXIF metadata that the file carries.
   *
   * @return a copy of the metadata, or null for none
   */
  public byte[] exifMetadata() {
    return exif != null ? exif.clone() : null;
  }

  /**
   * The XMP metadata that the file carries.
   *
   * @return a copy of the metadata, or null for none
   */
  public byte[] xmpMetadata() {
    return xmp != null ? xmp.clone() : null;
  }

  /**
   * Whether a still is cropped before it is encoded ({@link Builder#crop}).
   *
   * @return true when a crop is set
   */
  public boolean crops() {
    return cropWidth > 0;
  }

  /**
   * Whether a still is resized before it is encoded ({@link Builder#resize}).
   *
   * @return true when a size is set
   */
  public boolean resizes() {
    return resizeWidth > 0 || resizeHeight > 0;
  }

  /** Refuses options that only a still can take. */
  void requireNoReshaping(String encoder) {
    if (crops() || resizes()) {
      throw new IllegalArgumentException(encoder + " takes no crop or resize: they are for stills");
    }
  }

  @Override
  public String toString() {
    return "EncodeOptions[" + (preset() != Preset.DEFAULT ? "preset " + preset() + ", " : "")
        + (lossless ? "lossless, effort " : "lossy, quality ") + quality
        + ", method " + method + (exact ? ", exact" : "") + ", loop count " + loopCount
        + (maxKeyFrameDistance > 0
            ? ", key frames every " + minKeyFrameDistance + " to " + maxKeyFrameDistance
            : "")
        + (minimizeSize ? ", smallest size" : "") + (allowMixed ? ", mixed" : "")
        + (maxBytes > 0 ? ", at most " + maxBytes + " bytes" : "")
        + (alphaQuality < 100 ? ", alpha quality " + alphaQuality : "")
        + (nearLossless < 100 ? ", near-lossless " + nearLossless : "")
        + (sharpYuv ? ", sharp YUV" : "") + (autofilter ? ", autofilter" : "")
        + (multithreaded ? ", threads" : "")
        + (icc != null ? ", ICC " + icc.length + " bytes" : "")
        + (exif != null ? ", EXIF " + exif.length + " bytes" : "")
        + (xmp != null ? ", XMP " + xmp.length + " bytes" : "")
        + (crops() ? ", crop " + cropWidth + " x " + cropHeight + " at " + cropX + "," + cropY : "")
        + (resizes() ? ", resize to " + resizeWidth + " x " + resizeHeight : "") + "]";
  }

  /** Builds {@link EncodeOptions}; each setter checks its value. */
  public static final class Builder {
    private boolean lossless;
    private float quality = 75;
    private int method = 4;
    private boolean exact;
    private int loopCount;
    private int minKeyFrameDistance;
    private int maxKeyFrameDistance;
    private boolean minimizeSize;
    private boolean allowMixed;
    private long maxBytes;
    private Preset preset = Preset.DEFAULT;
    private int alphaQuality = 100;
    private int nearLossless = 100;
    private boolean sharpYuv;
    private boolean autofilter;
    private boolean multithreaded;
    private byte[] icc;
    private byte[] exif;
    private byte[] xmp;
    private int cropX;
    private int cropY;
    private int cropWidth;
    private int cropHeight;
    private int resizeWidth;
    private int resizeHeight;

    private Builder() {}

    /**
     * Lossless or lossy pictures.
     *
     * @param lossless true for lossless
     * @return this builder
     */
    public Builder lossless(boolean lossless) {
      this.lossless = lossless;
      return this;
    }

    /**
     * The quality of lossy pictures, or the effort of lossless ones.
     *
     * @param quality 0 to 100
     * @return this builder
     * @throws IllegalArgumentException outside 0 to 100, NaN included
     */
    public Builder quality(float quality) {
      if (!(quality >= 0 && quality <= 100)) {
        throw new IllegalArgumentException("quality must be 0 to 100, not " + quality);
      }
      this.quality = quality;
      return this;
    }

    /**
     * The method: the time spent for a smaller file.
     *
     * @param method 0 to 6
     * @return this builder
     * @throws IllegalArgumentException outside 0 to 6
     */
    public Builder method(int method) {
      if (method < 0 || method > 6) throw new IllegalArgumentException("method must be 0 to 6, not " + method);
      this.method = method;
      return this;
    }

    /**
     * Whether the colour under fully transparent pixels is kept.
     *
     * @param exact true to keep it
     * @return this builder
     */
    public Builder exact(boolean exact) {
      this.exact = exact;
      return this;
    }

    /**
     * How many times an animation plays.
     *
     * @param loopCount 0 (for ever) to 65535
     * @return this builder
     * @throws IllegalArgumentException outside 0 to 65535
     */
    public Builder loopCount(int loopCount) {
      if (loopCount < 0 || loopCount > 65535) {
        throw new IllegalArgumentException("loop count must be 0 to 65535, not " + loopCount);
      }
      this.loopCount = loopCount;
      return this;
    }

    /**
     * The distance between key frames of an animation, in frames: at most {@code max}, and at
     * least {@code min} where the encoder has a choice. {@code (0, 1)} makes every frame a key
     * frame; {@code (0, 0)} leaves key frames to the encoder (the default).
     *
     * @param min 0 or more, below {@code max} (unless both are 0)
     * @param max 0 or more
     * @return this builder
     * @throws IllegalArgumentException when {@code min} is negative or not below {@code max}
     */
    public Builder keyFrameDistance(int min, int max) {
      boolean none = min == 0 && max == 0;
      if (!none && (min < 0 || min >= max)) {
        throw new IllegalArgumentException(
            "key frame distance must be 0 <= min < max (or both 0), not " + min + " to " + max);
      }
      this.minKeyFrameDistance = min;
      this.maxKeyFrameDistance = max;
      return this;
    }

    /**
     * Whether every way of storing each animation frame is tried for the smallest file.
     *
     * @param minimizeSize true to search
     * @return this builder
     */
    public Builder minimizeSize(boolean minimizeSize) {
      this.minimizeSize = minimizeSize;
      return this;
    }

    /**
     * Whether each animation frame may be lossy or lossless, whichever is smaller.
     *
     * @param allowMixed true to mix
     * @return this builder
     */
    public Builder allowMixed(boolean allowMixed) {
      this.allowMixed = allowMixed;
      return this;
    }

    /**
     * The size target; see {@link EncodeOptions#maxBytes()}.
     *
     * @param maxBytes the most bytes the file may take, or 0 for no target
     * @return this builder
     * @throws IllegalArgumentException when negative
     */
    public Builder maxBytes(long maxBytes) {
      if (maxBytes < 0) throw new IllegalArgumentException("a size target cannot be negative: " + maxBytes);
      this.maxBytes = maxBytes;
      return this;
    }

    /**
     * libwebp's preset for the kind of picture; the other settings override what it sets, as
     * when {@code -preset} comes first on {@code cwebp}'s command line.
     *
     * @param preset the preset
     * @return this builder
     * @throws NullPointerException when {@code preset} is null
     */
    public Builder preset(Preset preset) {
      this.preset = java.util.Objects.requireNonNull(preset, "preset");
      return this;
    }

    /**
     * The quality of a lossy picture's alpha plane.
     *
     * @param alphaQuality 0 to 100
     * @return this builder
     * @throws IllegalArgumentException outside 0 to 100
     */
    public Builder alphaQuality(int alphaQuality) {
      this.alphaQuality = percent("alpha quality", alphaQuality);
      return this;
    }

    /**
     * Near-lossless preprocessing of lossless pictures; lossy ones ignore it.
     *
     * @param nearLossless 0 (strongest) to 100 (off)
     * @return this builder
     * @throws IllegalArgumentException outside 0 to 100
     */
    public Builder nearLossless(int nearLossless) {
      this.nearLossless = percent("near-lossless", nearLossless);
      return this;
    }

    /**
     * Whether lossy pictures are converted to YUV by libwebp's sharper conversion.
     *
     * @param sharpYuv true for sharp YUV
     * @return this builder
     */
    public Builder sharpYuv(boolean sharpYuv) {
      this.sharpYuv = sharpYuv;
      return this;
    }

    /**
     * Whether the encoder chooses the filter strength of lossy pictures.
     *
     * @param autofilter true for the encoder's choice
     * @return this builder
     */
    public Builder autofilter(boolean autofilter) {
      this.autofilter = autofilter;
      return this;
    }

    /**
     * Whether libwebp may use more than one thread for a picture.
     *
     * @param multithreaded true to use threads
     * @return this builder
     */
    public Builder multithreaded(boolean multithreaded) {
      this.multithreaded = multithreaded;
      return this;
    }

    /**
     * The ICC profile, EXIF and XMP metadata that the file carries, as {@code webpmux -set} sets
     * them; null leaves a kind out. With a size target, the pictures get what the metadata leaves
     * of it. The arrays are copied. {@link GifConverter} keeps the GIF's own instead, and {@link
     * AnimationEncoder#setMetadata} replaces them.
     *
     * @param icc the ICC profile, or null
     * @param exif the EXIF metadata, or null
     * @param xmp the XMP metadata, or null
     * @return this builder
     */
    public Builder metadata(byte[] icc, byte[] exif, byte[] xmp) {
      this.icc = copyOrNull(icc);
      this.exif = copyOrNull(exif);
      this.xmp = copyOrNull(xmp);
      return this;
    }

    /**
     * Stills: encodes only this rectangle of the picture, as {@code cwebp -crop} does, before any
     * {@linkplain #resize resize}. A rectangle that does not lie within the picture fails the
     * encode with {@link IllegalArgumentException}.
     *
     * @param x the rectangle's left column, 0 or more
     * @param y its top row, 0 or more
     * @param width its width, 1 or more
     * @param height its height, 1 or more
     * @return this builder
     * @throws IllegalArgumentException for a negative position or an empty rectangle
     */
    public Builder crop(int x, int y, int width, int height) {
      if (x < 0 || y < 0 || width < 1 || height < 1) {
        throw new IllegalArgumentException("a crop is a rectangle of 1 x 1 or more at 0,0 or after, not "
            + width + " x " + height + " at " + x + "," + y);
      }
      cropX = x;
      cropY = y;
      cropWidth = width;
      cropHeight = height;
      return this;
    }

    /**
     * Stills: scales the picture to this size with libwebp's rescaler before it is encoded, as
     * {@code cwebp -resize} does; a 0 keeps the aspect ratio.
     *
     * @param width 0 to 16383
     * @param height 0 to 16383, not both 0
     * @return this builder
     * @throws IllegalArgumentException outside those bounds
     */
    public Builder resize(int width, int height) {
      if (width < 0 || height < 0 || width > 16383 || height > 16383 || (width == 0 && height == 0)) {
        throw new IllegalArgumentException("a size is 0 to 16383 a side, not both 0: " + width + " x " + height);
      }
      resizeWidth = width;
      resizeHeight = height;
      return this;
    }

    private static byte[] copyOrNull(byte[] bytes) {
      return bytes != null && bytes.length > 0 ? bytes.clone() : null;
    }

    private static int percent(String what, int value) {
      if (value < 0 || value > 100) throw new IllegalArgumentException(what + " must be 0 to 100, not " + value);
      return value;
    }

    /**
     * The options.
     *
     * @return options with the values set so far
     */
    public EncodeOptions build() {
      return new EncodeOptions(this);
    }
  }
}
