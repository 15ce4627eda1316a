package com.brackwell.tessary;

import android.graphics.Bitmap;
import java.io.IOException;
import java.io.OutputStream;
import java.nio.Buffer;
import java.nio.ByteBuffer;
import java.util.Objects;

/**
 * Encodes stills: an {@code ARGB_8888} bitmap or RGBA pixels into a WebP file, bytes in memory or a
 * stream, lossy or lossless as {@link EncodeOptions} say, with a size target if asked. Beside it,
 * {@link AnimationEncoder} encodes animations and {@link GifConverter} converts GIFs;
 * {@link Tessary#encodeRGBA} stays the one-call lossy encoder that reports only to the log.
 *
 * <p>Failures are exceptions; the log records are those of {@code encodeRGBA} ("write file" for a
 * file, "encode" in memory). Files are written whole or not at all. Threads: every method may be
 * called from any thread, any number at once.
 */
public final class StillEncoder {
  static {
    NativeLibrary.load();
  }

  private StillEncoder() {}

  /**
   * Encodes an {@link Bitmap.Config#ARGB_8888} bitmap into a WebP file, lossy or lossless as
   * {@code options} say; with a size target, at the largest quality that fits.
   *
   * <p>Like {@link Tessary#encodeRGBA}: premultiplied pixels are converted to straight alpha (the bitmap
   * is not changed; straight-alpha bitmaps are taken as they are on every Android level), and the
   * file is written beside the path, privately, and moved into place once every byte is on disk.
   * Unlike it, failures are exceptions; the log records are the same ("write file" on success).
   * Costs one encode, up to nine with a size target; the bitmap stays locked meanwhile.
   * Threads: any thread, any number at once.
   *
   * <pre>{@code
   * StillEncoder.encode(bitmap, file.getPath(), EncodeOptions.builder().lossless(true).build());
   * }</pre>
   *
   * @param bitmap an {@code ARGB_8888} bitmap of at most 16383 pixels a side
   * @param path the file to create or replace; only regular files are replaced
   * @param options how to encode
   * @throws IOException when the picture cannot be encoded (or not within the size target) or the
   *     file cannot be written; the old file is then kept
   * @throws IllegalArgumentException for another format, a larger bitmap, or a NUL in the path
   * @throws IllegalStateException for a recycled bitmap
   * @throws NullPointerException for a null argument
   */
  public static void encode(Bitmap bitmap, String path, EncodeOptions options) throws IOException {
    Objects.requireNonNull(bitmap, "bitmap");
    Objects.requireNonNull(path, "path");
    Objects.requireNonNull(options, "options");
    nativeEncodeBitmap(bitmap, path, options);
  }

  /**
   * Encodes RGBA pixels into a WebP file, as {@link #encode(Bitmap, String, EncodeOptions)} does a
   * bitmap: for desktop callers, and for frames that {@link Tessary#nextFrame} delivered.
   *
   * @param rgba {@code width * height * 4} bytes from its position on: rows top to bottom without
   *     gaps, R, G, B, A, straight alpha; its position and limit are left as they are. A buffer
   *     that is not direct is copied first.
   * @param width the width in pixels, 1 to 16383
   * @param height the height in pixels, 1 to 16383
   * @param path the file to create or replace; only regular files are replaced
   * @param options how to encode
   * @throws IOException when the picture cannot be encoded (or not within the size target) or the
   *     file cannot be written; the old file is then kept
   * @throws IllegalArgumentException for a size out of range, a buffer with fewer bytes, or a NUL
   *     in the path
   * @throws NullPointerException for a null argument
   */
  public static void encode(ByteBuffer rgba, int width, int height, String path, EncodeOptions options)
      throws IOException {
    Objects.requireNonNull(path, "path");
    Objects.requireNonNull(options, "options");
    ByteBuffer pixels = framePixels(rgba, width, height);
    nativeEncodeBuffer(pixels, pixels == rgba ? rgba.position() : 0, width, height, path, options, null);
  }

  /**
   * {@code rgba} itself when it is direct and holds a frame of this size from its position on, a
   * direct copy of those bytes when it is not direct.
   */
  static ByteBuffer framePixels(ByteBuffer rgba, int width, int height) {
    Objects.requireNonNull(rgba, "rgba");
    if (width < 1 || width > 16383 || height < 1 || height > 16383) {
      throw new IllegalArgumentException("WebP takes 1 to 16383 pixels a side, not " + width + " x " + height);
    }
    long bytes = (long) width * height * 4;
    if (rgba.remaining() < bytes) {
      throw new IllegalArgumentException(
          "a frame of " + width + " x " + height + " takes " + bytes + " bytes; the buffer has "
              + rgba.remaining());
    }
    if (rgba.isDirect()) return rgba;
    ByteBuffer copy = ByteBuffer.allocateDirect((int) bytes);
    ByteBuffer frame = rgba.duplicate();
    // Through Buffer's own methods: ByteBuffer's covariant forms are missing on older Android levels.
    ((Buffer) frame).limit(rgba.position() + (int) bytes);
    copy.put(frame);
    ((Buffer) copy).flip();
    return copy;
  }

  /**
   * Encodes an {@link Bitmap.Config#ARGB_8888} bitmap into WebP bytes in memory, as {@link
   * #encode(Bitmap, String, EncodeOptions)} encodes it into a file: for a web response, a
   * database, a cache. The array holds the whole file; the log records say "encode" instead of
   * "write file". Threads: any thread, any number at once.
   *
   * @param bitmap an {@code ARGB_8888} bitmap of at most 16383 pixels a side
   * @param options how to encode
   * @return the WebP file's bytes
   * @throws IOException when the picture cannot be encoded, or not within the size target
   * @throws IllegalArgumentException for another format or a larger bitmap
   * @throws IllegalStateException for a recycled bitmap
   * @throws NullPointerException for a null argument
   */
  public static byte[] encodeToBytes(Bitmap bitmap, EncodeOptions options) throws IOException {
    Objects.requireNonNull(bitmap, "bitmap");
    Objects.requireNonNull(options, "options");
    return nativeEncodeBitmap(bitmap, null, options);
  }

  /**
   * Encodes a bitmap and writes the WebP file's bytes to {@code out}, as {@link
   * #encodeToBytes(Bitmap, EncodeOptions)} makes them, like {@code Bitmap.compress} does. Nothing
   * is written when encoding fails; {@code out} is neither flushed nor closed.
   *
   * @param bitmap an {@code ARGB_8888} bitmap of at most 16383 pixels a side
   * @param out where the bytes go
   * @param options how to encode
   * @throws IOException when the picture cannot be encoded, or {@code out} fails
   * @throws IllegalArgumentException for another format or a larger bitmap
   * @throws IllegalStateException for a recycled bitmap
   * @throws NullPointerException for a null argument
   */
  public static void encode(Bitmap bitmap, OutputStream out, EncodeOptions options) throws IOException {
    Objects.requireNonNull(out, "out");
    out.write(encodeToBytes(bitmap, options));
  }

  /**
   * Encodes RGBA pixels into WebP bytes in memory, as {@link #encode(ByteBuffer, int, int, String,
   * EncodeOptions)} encodes them into a file.
   *
   * @param rgba {@code width * height * 4} bytes from its position on, as {@link #encode(ByteBuffer,
   *     int, int, String, EncodeOptions)} takes them
   * @param width the width in pixels, 1 to 16383
   * @param height the height in pixels, 1 to 16383
   * @param options how to encode
   * @return the WebP file's bytes
   * @throws IOException when the picture cannot be encoded, or not within the size target
   * @throws IllegalArgumentException for a size out of range or a buffer with fewer bytes
   * @throws NullPointerException for a null argument
   */
  public static byte[] encodeToBytes(ByteBuffer rgba, int width, int height, EncodeOptions options)
      throws IOException {
    return encodeToWebP(rgba, width, height, options).bytes();
  }

  /**
   * Encodes RGBA pixels into WebP bytes in memory, as {@link #encodeToBytes(ByteBuffer, int, int,
   * EncodeOptions)} does, and tells the quality they were encoded at: with a {@linkplain
   * EncodeOptions.Builder#maxBytes size target}, the one chosen.
   *
   * @param rgba {@code width * height * 4} bytes from its position on
   * @param width the width in pixels, 1 to 16383
   * @param height the height in pixels, 1 to 16383
   * @param options how to encode
   * @return the file and its quality
   * @throws IOException when the picture cannot be encoded, or not within the size target
   * @throws IllegalArgumentException for a size out of range or a buffer with fewer bytes
   * @throws NullPointerException for a null argument
   */
  public static EncodedWebP encodeToWebP(ByteBuffer rgba, int width, int height, EncodeOptions options)
      throws IOException {
    Objects.requireNonNull(options, "options");
    ByteBuffer pixels = framePixels(rgba, width, height);
    float[] quality = new float[1];
    byte[] bytes = nativeEncodeBuffer(pixels, pixels == rgba ? rgba.position() : 0, width, height, null, options,
        quality);
    return new EncodedWebP(bytes, quality[0]);
  }

  /**
   * Encodes RGBA pixels and writes the WebP file's bytes to {@code out}, as {@link
   * #encodeToBytes(ByteBuffer, int, int, EncodeOptions)} makes them. Nothing is written when
   * encoding fails; {@code out} is neither flushed nor closed.
   *
   * @param rgba {@code width * height * 4} bytes from its position on, as {@link #encode(ByteBuffer,
   *     int, int, String, EncodeOptions)} takes them
   * @param width the width in pixels, 1 to 16383
   * @param height the height in pixels, 1 to 16383
   * @param out where the bytes go
   * @param options how to encode
   * @throws IOException when the picture cannot be encoded, or {@code out} fails
   * @throws IllegalArgumentException for a size out of range or a buffer with fewer bytes
   * @throws NullPointerException for a null argument
   */
  public static void encode(ByteBuffer rgba, int width, int height, OutputStream out, EncodeOptions options)
      throws IOException {
    Objects.requireNonNull(out, "out");
    out.write(encodeToBytes(rgba, width, height, options));
  }

  /** Encodes to {@code path}, or, when it is null, into the array returned. */
  private static native byte[] nativeEncodeBitmap(Bitmap bitmap, String path, EncodeOptions options)
      throws IOException;

  /**
   * Encodes to {@code path}, or, when it is null, into the array returned; the quality chosen goes
   * into {@code quality[0]} when it is not null.
   */
  private static native byte[] nativeEncodeBuffer(
      ByteBuffer rgba, int offset, int width, int height, String path, EncodeOptions options, float[] quality)
      throws IOException;
}
