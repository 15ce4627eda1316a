package com.brackwell.tessary;

/**
 * The library's process-wide limits, which keep hostile or careless input from taking more memory
 * and time than it should. Each applies to what starts after it is changed: decoders, encoders and
 * conversions under way keep what they began with. Threads: any method from any thread.
 *
 * <ul>
 *   <li>The <b>pixel budget</b> bounds the canvas of an image that is decoded or a GIF that is
 *       converted, before anything is allocated for it.
 *   <li>The <b>work budget</b> bounds the work of one pass over an image's frames (the canvas
 *       pixels summed over its frames, what composing, copying or encoding every frame costs at
 *       least) in proportion to the size of its file, so that a few bytes cannot ask for minutes:
 *       a 1 KB GIF that announces 60 frames of 4096 x 4096 is refused at once, where it took 81
 *       seconds and 700 MB. Ordinary files ask for a few hundred pixels per byte; the default
 *       allows 16384, counting files under 256 bytes as 256. Converting a GIF composes and
 *       encodes every frame, 15 to 75 times the work of decoding a pixel, so a GIF's bytes buy a
 *       32nd of that (512 pixels a byte by default), refused before any pixel is decoded; and a
 *       conversion whose WebP a decoder would refuse under the budget (a GIF padded with
 *       comments, or one that compresses far better as WebP) fails instead of handing it out.
 *   <li>The <b>native memory limit</b> is when the natives of objects dropped without {@code
 *       close()} are looked for and freed (see {@link Tessary} and {@link AnimationEncoder}).
 * </ul>
 *
 * <p>An image over a budget is refused as {@link Tessary#initialize} refuses bytes it cannot read
 * (all-zero information, no frames, an error record in the log); a GIF over one gives an {@code
 * IOException} that says which.
 */
public final class Limits {
  static {
    NativeLibrary.load();
  }

  private Limits() {}

  /**
   * The pixel budget: the largest canvas, in pixels, that a decoder or GIF conversion accepts. The
   * default, 2<sup>26</sup> pixels (a 256 MiB frame), admits every phone camera photo.
   *
   * @return the budget in pixels
   */
  public static native long pixelBudget();

  /**
   * Changes the {@linkplain #pixelBudget() pixel budget} for the process. An app that takes images
   * from strangers and shows them small should lower it to what it shows, for example {@code
   * 2048L * 2048}, which caps every frame at 16 MiB.
   *
   * @param pixels the largest canvas to accept, in pixels, 0 or more
   * @throws IllegalArgumentException when {@code pixels} is negative
   */
  public static void setPixelBudget(long pixels) {
    if (pixels < 0) throw new IllegalArgumentException("a pixel budget cannot be negative: " + pixels);
    storePixelBudget(pixels);
  }

  private static native void storePixelBudget(long pixels);

  /**
   * The work budget: how many canvas pixels, summed over the frames of one pass, an image may ask
   * for per byte of its file (files under 256 bytes count as 256). The default is 16384: a file of
   * 1 KB may ask for 16.8 million, a 1920 x 1080 animation of 300 frames needs 38 KB.
   *
   * @return pixels per byte
   */
  public static native long workBudget();

  /**
   * Changes the {@linkplain #workBudget() work budget} for the process; {@code Long.MAX_VALUE}
   * takes away the bound.
   *
   * @param pixelsPerByte pixels of work allowed per byte of a file, 0 or more
   * @throws IllegalArgumentException when {@code pixelsPerByte} is negative
   */
  public static void setWorkBudget(long pixelsPerByte) {
    if (pixelsPerByte < 0) {
      throw new IllegalArgumentException("a work budget cannot be negative: " + pixelsPerByte);
    }
    storeWorkBudget(pixelsPerByte);
  }

  private static native void storeWorkBudget(long pixelsPerByte);

  /**
   * The native memory limit: when the decoders and animation encoders of all objects would hold
   * more, a new one first frees those of objects dropped without {@code close()}, asking the VM for
   * a collection when that is not enough. It is no cap: natives of live objects are never freed for
   * it, and past it a collection is asked for again only once what they hold has doubled. The
   * default is 64 MiB.
   *
   * @return the limit in bytes
   */
  public static native long nativeMemoryLimit();

  /**
   * Changes the {@linkplain #nativeMemoryLimit() native memory limit} for the process.
   *
   * @param bytes the limit, 0 or more
   * @throws IllegalArgumentException when {@code bytes} is negative
   */
  public static void setNativeMemoryLimit(long bytes) {
    if (bytes < 0) throw new IllegalArgumentException("a memory limit cannot be negative: " + bytes);
    storeNativeMemoryLimit(bytes);
  }

  private static native void storeNativeMemoryLimit(long bytes);
}
