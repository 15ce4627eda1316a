package com.brackwell.tessary;

import java.io.IOException;
import java.util.Objects;

/**
 * Changes a WebP file's ICC profile, EXIF and XMP metadata and an animation's loop count without
 * touching its pictures, as {@code webpmux -set} and {@code -strip} do (the same bytes: libwebp's
 * muxer reassembles the file once). Nothing is decoded or encoded again, so nothing is lost.
 *
 * <pre>{@code
 * byte[] tagged = ContainerEdit.builder().iccProfile(displayP3).loopCount(3).build().applyTo(webp);
 * byte[] bare = ContainerEdit.builder().stripAll().build().applyTo(webp);
 * }</pre>
 *
 * <p>Immutable and safe to share between threads; {@link #applyTo} keeps nothing between calls.
 * Cost: one copy of the file and the muxer's pass over its chunks.
 */
public final class ContainerEdit {
  // Which parts change, as the native side reads them.
  private static final int ICC = 1;
  private static final int EXIF = 2;
  private static final int XMP = 4;
  private static final int LOOP_COUNT = 8;

  static {
    NativeLibrary.load();
  }

  private final int changes;
  private final byte[] icc;
  private final byte[] exif;
  private final byte[] xmp;
  private final int loopCount;

  private ContainerEdit(Builder builder) {
    changes = builder.changes;
    icc = builder.icc;
    exif = builder.exif;
    xmp = builder.xmp;
    loopCount = builder.loopCount;
  }

  /**
   * A builder of an edit that changes nothing yet.
   *
   * @return a new builder
   */
  public static Builder builder() {
    return new Builder();
  }

  /**
   * The file with the changes made.
   *
   * @param webp a WebP file's bytes; they are copied
   * @return the changed file's bytes
   * @throws IOException when libwebp's muxer cannot read the bytes as a WebP file
   * @throws IllegalArgumentException when a loop count is set on a still
   * @throws NullPointerException when {@code webp} is null
   */
  public byte[] applyTo(byte[] webp) throws IOException {
    Objects.requireNonNull(webp, "webp");
    return nativeApply(webp, icc, exif, xmp, changes, loopCount);
  }

  private static native byte[] nativeApply(byte[] webp, byte[] icc, byte[] exif, byte[] xmp, int changes,
      int loopCount) throws IOException;

  /** Builds a {@link ContainerEdit}; each part is kept as it is unless set or stripped here. */
  public static final class Builder {
    private int changes;
    private byte[] icc;
    private byte[] exif;
    private byte[] xmp;
    private int loopCount;

    private Builder() {}

    /**
     * Sets the ICC profile ({@code webpmux -set icc}); null or empty removes it.
     *
     * @param profile the profile's bytes, copied
     * @return this builder
     */
    public Builder iccProfile(byte[] profile) {
      icc = bytesOrNull(profile);
      changes |= ICC;
      return this;
    }

    /**
     * Sets the EXIF metadata ({@code webpmux -set exif}); null or empty removes it.
     *
     * @param metadata the metadata's bytes, copied
     * @return this builder
     */
    public Builder exifMetadata(byte[] metadata) {
      exif = bytesOrNull(metadata);
      changes |= EXIF;
      return this;
    }

    /**
     * Sets the XMP metadata ({@code webpmux -set xmp}); null or empty removes it.
     *
     * @param metadata the metadata's bytes, copied
     * @return this builder
     */
    public Builder xmpMetadata(byte[] metadata) {
      xmp = bytesOrNull(metadata);
      changes |= XMP;
      return this;
    }

    /**
     * Removes the ICC profile, EXIF and XMP metadata ({@code webpmux -strip} of each).
     *
     * @return this builder
     */
    public Builder stripAll() {
      return iccProfile(null).exifMetadata(null).xmpMetadata(null);
    }

    /**
     * Sets an animation's loop count ({@code webpmux -set loop}).
     *
     * @param count 0 (for ever) to 65535
     * @return this builder
     * @throws IllegalArgumentException outside 0 to 65535
     */
    public Builder loopCount(int count) {
      if (count < 0 || count > 65535) throw new IllegalArgumentException("loop count must be 0 to 65535, not " + count);
      loopCount = count;
      changes |= LOOP_COUNT;
      return this;
    }

    /**
     * The edit.
     *
     * @return an edit with the changes set so far
     */
    public ContainerEdit build() {
      return new ContainerEdit(this);
    }

    private static byte[] bytesOrNull(byte[] bytes) {
      return bytes == null || bytes.length == 0 ? null : bytes.clone();
    }
  }
}
