package com.brackwell.tessary;

import android.graphics.Bitmap;
import java.nio.ByteBuffer;
import java.util.concurrent.atomic.AtomicInteger;

/**
 * Decodes a still or animated WebP image frame by frame into a direct {@link ByteBuffer}, and
 * encodes RGBA bitmaps to lossy WebP files ({@link #encodeRGBA}), through libwebp in the native
 * library {@code libtessary.so}.
 *
 * <p>Decoding, for one object:
 *
 * <pre>{@code
 * try (Tessary decoder = new Tessary()) {
 *   WebPInfo info = new WebPInfo();
 *   decoder.initialize(bytes, info);
 *   ByteBuffer frame = Tessary.allocateFrameBuffer(info);
 *   while (decoder.hasNextFrame()) {
 *     decoder.nextFrame(frame, info);   // RGBA, not premultiplied, info.timeStamp = end time
 *   }
 * }   // close() releases the native decoder
 * }</pre>
 *
 * <p>Frames are RGBA, 8 bits per channel, not premultiplied, rows top to bottom without gaps:
 * {@code canvasWidth * canvasHeight * 4} bytes. An animation is composed on its canvas and played
 * as many times as its loop count asks (0: for ever); a still image has one frame.
 *
 * <p>The contract a caller keeps:
 *
 * <ul>
 *   <li>Lifecycle: {@code initialize} once, then any sequence of {@code hasNextFrame} and {@code
 *       nextFrame}, then {@code release} (or {@code close}). Calls before {@code initialize} or
 *       after {@code release} do nothing; a second {@code initialize} replaces the image.
 *   <li>The native side finds an object's decoder by the object's {@link #hashCode()}. It must
 *       stay the same from {@code initialize} to {@code release}, and objects holding decoders at
 *       the same time must have different values. This class gives every instance its own value;
 *       a subclass that overrides {@code hashCode} takes this duty over.
 *   <li>Nothing here is thread-safe: all calls into this class, on every instance and from every
 *       thread, must be serialised by the caller.
 *   <li>Failures are not reported as exceptions: an image that cannot be parsed gives zero
 *       information and no frames; a frame that cannot be decoded leaves the buffer untouched.
 *       Diagnostics go to the Android log (stderr on a desktop).
 * </ul>
 */
public class Tessary implements AutoCloseable {
  static {
    System.loadLibrary("tessary");
  }

  private static final AtomicInteger nextKey = new AtomicInteger(1);

  private final int key = nextKey.getAndIncrement();

  /** Writes the versions of libwebp's mux, demux and decoder libraries to the log. */
  public static native void checkWebPVersion();

  /**
   * Hands over a whole encoded image, which is copied, and fills {@code info} with what is known
   * before the first frame.
   *
   * @param image the bytes of a WebP file; {@code null} reads as empty
   * @param info any object with the eight {@code int} fields of {@link WebPInfo}, normally a
   *     {@code WebPInfo}; {@code null} is left alone
   */
  public native void initialize(byte[] image, Object info);

  /** Whether {@link #nextFrame} will deliver another frame. */
  public native boolean hasNextFrame();

  /**
   * Writes the next frame into {@code buffer} and refreshes {@code info}.
   *
   * @param buffer a direct buffer of {@code info.frameBytes()} bytes; a smaller one receives only
   *     what fits, and a buffer that is not direct receives nothing while the frame still counts
   *     as delivered
   * @param info as for {@link #initialize}
   */
  public native void nextFrame(ByteBuffer buffer, Object info);

  /** Frees the native decoder of this object. */
  public native void release();

  /** Same as {@link #release()}. */
  @Override
  public void close() {
    release();
  }

  /**
   * Encodes an {@link Bitmap.Config#ARGB_8888} bitmap into a lossy WebP file.
   *
   * <p>Premultiplied pixels are converted to straight alpha first; the bitmap itself is not
   * changed. The file appears complete or not at all: the bytes are written beside it and moved
   * into place once all of them are on disk. Nothing is reported to the caller; the outcome goes
   * to the log, and the file is there exactly when the log says "write file".
   *
   * @param bitmap the pixels, locked for the duration of the call
   * @param path the file to create or replace
   * @param quality 0 (smallest) to 100 (best); other values encode nothing
   */
  public static native void encodeRGBA(Bitmap bitmap, String path, float quality);

  /** A new direct buffer for one frame of the image described by {@code info}. */
  public static ByteBuffer allocateFrameBuffer(WebPInfo info) {
    long bytes = info.frameBytes();
    if (bytes > Integer.MAX_VALUE) {
      throw new IllegalArgumentException("a frame of " + bytes + " bytes does not fit a ByteBuffer");
    }
    return ByteBuffer.allocateDirect((int) bytes);
  }

  /** The key under which the native side keeps this object's decoder. */
  @Override
  public int hashCode() {
    return key;
  }
}
