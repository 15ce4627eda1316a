package com.brackwell.tessary;

/**
 * How {@link StillEncoder#encode(android.graphics.Bitmap, String, EncodeOptions)} and {@link
 * AnimationEncoder} encode: lossy or lossless, quality, effort, and for animations the loop count
 * and how frames are stored. Immutable and safe to share between threads; the defaults are
 * libwebp's own.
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

  @Override
  public String toString() {
    return "EncodeOptions[" + (lossless ? "lossless, effort " : "lossy, quality ") + quality
        + ", method " + method + (exact ? ", exact" : "") + ", loop count " + loopCount
        + (maxKeyFrameDistance > 0
            ? ", key frames every " + minKeyFrameDistance + " to " + maxKeyFrameDistance
            : "")
        + (minimizeSize ? ", smallest size" : "") + (allowMixed ? ", mixed" : "")
        + (maxBytes > 0 ? ", at most " + maxBytes + " bytes" : "") + "]";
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
     * The options.
     *
     * @return options with the values set so far
     */
    public EncodeOptions build() {
      return new EncodeOptions(this);
    }
  }
}
