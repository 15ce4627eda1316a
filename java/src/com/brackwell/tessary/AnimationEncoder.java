package com.brackwell.tessary;

import android.graphics.Bitmap;
import java.io.IOException;
import java.io.OutputStream;
import java.nio.ByteBuffer;
import java.util.Objects;

/**
 * Encodes an animated WebP frame by frame, with libwebp's animation encoder: the frames' changed
 * rectangles are found and stored as the smallest of libwebp's choices, as {@code img2webp} and
 * {@code gif2webp} do.
 *
 * <p>A 512 x 512 sticker that loops for ever, lossy, at most 500 KB:
 *
 * <pre>{@code
 * EncodeOptions options = EncodeOptions.builder().quality(80).maxBytes(500_000).build();
 * try (AnimationEncoder encoder = new AnimationEncoder(512, 512, options)) {
 *   for (Bitmap frame : frames) encoder.addFrame(frame, 40);   // 40 ms each
 *   encoder.finish(file.getPath());
 * }
 * }</pre>
 *
 * <p>Frames are {@code ARGB_8888} bitmaps (premultiplied or not, as the bitmap says) or RGBA
 * buffers of the canvas size. Each frame is encoded as it is added; with a size target, the frames
 * are kept instead ({@code width * height * 4} bytes each) and encoded by {@link #finish} at the
 * largest quality that fits, in at most nine passes over them.
 *
 * <p>Threads: the methods of one encoder may be called from any thread; they wait for each other.
 * Lifetime: native memory (the encoder's canvases and the frames encoded so far) is freed by
 * {@link #finish}, {@link #close}, or some time after the encoder is dropped unclosed; after
 * {@code finish} or {@code close} every method but {@code close} throws {@link
 * IllegalStateException}.
 *
 * <p>Memory: an encoder counts against the {@linkplain Limits#nativeMemoryLimit() native memory
 * limit} with its decoders: three canvases of {@code width * height * 4} bytes, and one byte a
 * pixel for each frame added (what libwebp keeps of a frame cannot be known until the end; a
 * lossless photo takes about that, frames that change little far less), or, with a size target,
 * the frames kept. When a new encoder or frame would pass the limit, the encoders and decoders of
 * dropped objects are freed first, asking the VM for a collection when needed, as a new
 * decoder does.
 */
public final class AnimationEncoder implements AutoCloseable {
  static {
    NativeLibrary.load();
  }

  /** The native encoder, shared with the cleanup that frees it if this object is dropped. */
  private static final class Handle implements Runnable {
    private long value;

    Handle(long value) {
      this.value = value;
    }

    synchronized long get() {
      return value;
    }

    @Override
    public synchronized void run() {
      if (value != 0) nativeDelete(value);
      value = 0;
    }
  }

  private final int width;
  private final int height;
  private final Handle handle;
  private int frames;
  private boolean finished;

  /**
   * A new animation of {@code width x height} pixels.
   *
   * @param width the canvas width, 1 to 16383
   * @param height the canvas height, 1 to 16383
   * @param options how to encode; the loop count and the animation settings apply
   * @throws IllegalArgumentException for a side out of range, options that crop or resize (for
   *     stills only), or a canvas over the {@linkplain
   *     Limits#pixelBudget() pixel budget}
   * @throws OutOfMemoryError when libwebp cannot set the encoder up
   */
  public AnimationEncoder(int width, int height, EncodeOptions options) {
    Objects.requireNonNull(options, "options");
    options.requireNoReshaping("an animation encoder");
    if (width < 1 || width > 16383 || height < 1 || height > 16383) {
      throw new IllegalArgumentException("WebP takes 1 to 16383 pixels a side, not " + width + " x " + height);
    }
    if ((long) width * height > Limits.pixelBudget()) {
      throw new IllegalArgumentException(
          "a canvas of " + width + " x " + height + " is over the pixel budget of " + Limits.pixelBudget());
    }
    long value = nativeCreate(width, height, options);
    if (value == 0) throw new OutOfMemoryError("libwebp cannot set up an encoder for " + width + " x " + height);
    this.width = width;
    this.height = height;
    this.handle = new Handle(value);
    DroppedObjects.watch(this, handle);
  }

  /**
   * Adds a frame from a bitmap of the canvas size.
   *
   * @param bitmap an {@code ARGB_8888} bitmap of {@code width x height} pixels
   * @param durationMs how long it shows, 0 to 16777215 ms
   * @throws IOException when libwebp cannot encode the frame
   * @throws IllegalArgumentException for another size or format, or a duration out of range
   * @throws IllegalStateException after {@link #finish} or {@link #close}, or for a recycled bitmap
   */
  public synchronized void addFrame(Bitmap bitmap, int durationMs) throws IOException {
    Objects.requireNonNull(bitmap, "bitmap");
    long value = open(durationMs);
    nativeAddBitmap(value, bitmap, durationMs);
    frames++;
  }

  /**
   * Adds a frame of RGBA pixels, as {@link Tessary#nextFrame} delivers them.
   *
   * @param rgba {@code width * height * 4} bytes from its position on: rows top to bottom without
   *     gaps, R, G, B, A, straight alpha; its position and limit are left as they are. A buffer
   *     that is not direct is copied first.
   * @param durationMs how long it shows, 0 to 16777215 ms
   * @throws IOException when libwebp cannot encode the frame
   * @throws IllegalArgumentException for a buffer with fewer bytes, or a duration out of range
   * @throws IllegalStateException after {@link #finish} or {@link #close}
   */
  public synchronized void addFrame(ByteBuffer rgba, int durationMs) throws IOException {
    long value = open(durationMs);
    ByteBuffer pixels = StillEncoder.framePixels(rgba, width, height);
    nativeAddBuffer(value, pixels, pixels == rgba ? rgba.position() : 0, durationMs);
    frames++;
  }

  /**
   * Assembles the animation and writes it to {@code path} whole: beside it first, privately, and
   * moved into place once every byte is on disk, as {@link StillEncoder#encode(Bitmap, String,
   * EncodeOptions)} writes. Frees the native encoder, whatever the outcome. An animation of one
   * frame is written as libwebp writes it, a still image.
   *
   * @param path the file to create or replace; only regular files are replaced
   * @throws IOException when there are no frames, the frames do not fit the size target, or the
   *     file cannot be written; the old file is then kept
   * @throws IllegalArgumentException for a NUL in the path
   * @throws IllegalStateException after {@code finish} or {@link #close}
   */
  public synchronized void finish(String path) throws IOException {
    Objects.requireNonNull(path, "path");
    assemble(path, null);
  }

  /**
   * Assembles the animation into WebP bytes in memory, as {@link #finish(String)} writes them to a
   * file. Frees the native encoder, whatever the outcome.
   *
   * @return the WebP file's bytes
   * @throws IOException when there are no frames or the frames do not fit the size target
   * @throws IllegalStateException after {@link #finish} or {@link #close}
   */
  public synchronized byte[] finishToBytes() throws IOException {
    return assemble(null, null);
  }

  /**
   * Assembles the animation into WebP bytes in memory, as {@link #finishToBytes()} does, and tells
   * the quality its pictures were encoded at: with a {@linkplain EncodeOptions.Builder#maxBytes
   * size target}, the one chosen. Frees the native encoder, whatever the outcome.
   *
   * @return the file and its quality
   * @throws IOException when there are no frames or the frames do not fit the size target
   * @throws IllegalStateException after {@link #finish} or {@link #close}
   */
  public synchronized EncodedWebP finishToWebP() throws IOException {
    float[] quality = new float[1];
    byte[] bytes = assemble(null, quality);
    return new EncodedWebP(bytes, quality[0]);
  }

  /**
   * Assembles the animation and writes its bytes to {@code out}, as {@link #finishToBytes()} makes
   * them. Nothing is written when assembling fails; {@code out} is neither flushed nor closed.
   * Frees the native encoder, whatever the outcome.
   *
   * @param out where the bytes go
   * @throws IOException when there are no frames, the frames do not fit the size target, or
   *     {@code out} fails
   * @throws IllegalStateException after {@link #finish} or {@link #close}
   */
  public synchronized void finish(OutputStream out) throws IOException {
    Objects.requireNonNull(out, "out");
    out.write(assemble(null, null));
  }

  /**
   * Assembles into the file at {@code path}, or, when it is null, into the array returned; the
   * quality into {@code quality[0]} when it is not null.
   */
  private byte[] assemble(String path, float[] quality) throws IOException {
    long value = open(0);
    if (frames == 0) throw new IOException("an animation needs a frame at least");
    finished = true;
    try {
      return nativeFinish(value, path, quality);
    } finally {
      handle.run();
    }
  }

  /**
   * Sets the ICC colour profile, EXIF and XMP metadata that the file will carry, as {@code webpmux
   * -set} would, replacing any set before; null leaves that kind out. With a size target, the
   * pictures get what the metadata leaves of it. The arrays are copied.
   *
   * @param icc the ICC profile, or null
   * @param exif the EXIF metadata, or null
   * @param xmp the XMP metadata, or null
   * @throws IllegalStateException after {@link #finish} or {@link #close}
   */
  public synchronized void setMetadata(byte[] icc, byte[] exif, byte[] xmp) {
    nativeSetMetadata(open(0), icc, exif, xmp);
  }

  /**
   * The frames added so far.
   *
   * @return the count
   */
  public synchronized int frameCount() {
    return frames;
  }

  /** Frees the native encoder at once; later calls but this throw. */
  @Override
  public synchronized void close() {
    finished = true;
    handle.run();
  }

  private long open(int durationMs) {
    if (finished) throw new IllegalStateException("the animation was finished or closed");
    if (durationMs < 0 || durationMs > 0xFFFFFF) {
      throw new IllegalArgumentException("a frame shows 0 to 16777215 ms, not " + durationMs);
    }
    return handle.get();
  }

  /** Number of native encoders alive now, in the whole process; for tests. */
  static native int liveEncoders();

  /** What the live native encoders may hold, in bytes, as counted against the memory limit. */
  static native long nativeBytesHeld();

  private static native long nativeCreate(int width, int height, EncodeOptions options);

  private static native void nativeAddBitmap(long encoder, Bitmap bitmap, int durationMs) throws IOException;

  private static native void nativeAddBuffer(long encoder, ByteBuffer rgba, int offset, int durationMs)
      throws IOException;

  private static native byte[] nativeFinish(long encoder, String path, float[] quality) throws IOException;

  private static native void nativeDelete(long encoder);

  private static native void nativeSetMetadata(long encoder, byte[] icc, byte[] exif, byte[] xmp);
}
