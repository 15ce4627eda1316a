package com.brackwell.tessary;

/**
 * A WebP file made in memory, and the quality its pictures were encoded at: the options' quality,
 * or with a size target the largest whole quality whose file fits (for lossless pictures, the
 * effort). Threads: any; the object does not change.
 */
public final class EncodedWebP {
  private final byte[] bytes;
  private final float quality;

  EncodedWebP(byte[] bytes, float quality) {
    this.bytes = bytes;
    this.quality = quality;
  }

  /**
   * The file's bytes.
   *
   * @return the bytes, not copied: the caller's from now on
   */
  public byte[] bytes() {
    return bytes;
  }

  /**
   * The quality the pictures were encoded at.
   *
   * @return 0 to 100
   */
  public float quality() {
    return quality;
  }
}
