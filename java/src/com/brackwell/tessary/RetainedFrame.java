package com.brackwell.tessary;

import android.graphics.Bitmap;
import java.nio.ByteBuffer;
import java.util.Objects;

/**
 * A destination that keeps its pixels from one frame to the next, so that a decoder writes into it
 * only what changed since the frame it holds: {@link Tessary#nextFrameInto(RetainedFrame)}. Where
 * an animation's frames change a corner of the canvas, a delivery costs that corner instead of the
 * whole canvas, and {@link #changedX()}, {@link #changedY()}, {@link #changedWidth()} and {@link
 * #changedHeight()} say which pixels to repaint (Swing's {@code repaint(x, y, w, h)}, a dirty
 * rectangle on Android).
 *
 * <pre>{@code
 * RetainedFrame frame = RetainedFrame.of(pixels, 0, width);   // the int[] of a BufferedImage
 * while (decoder.nextFrameInto(frame) >= 0) {
 *   component.repaint(frame.changedX(), frame.changedY(), frame.changedWidth(), frame.changedHeight());
 * }
 * }</pre>
 *
 * <p>The decoder knows which of its deliveries a destination holds. A destination that is new, that
 * another decoder (or another {@code initialize}, or another target size) wrote last, or that holds
 * a frame too far back gets the whole frame; one that holds an earlier frame of the same decoder
 * gets what every frame since changed, as one rectangle: two destinations used in turn (double
 * buffering) each get what the last two frames changed. Seeks, passes and loops count as the
 * frames they compose. The pixels written are exactly those of a full delivery.
 *
 * <p>The caller's duty: the pixels are the decoder's between deliveries. Whoever changes them
 * (draws on the image, clears the buffer, hands it to another library) calls {@link #touched()}
 * afterwards, and the next delivery writes the whole frame. One {@code RetainedFrame} stands for
 * one destination: two of them over the same pixels would each believe the pixels theirs.
 *
 * <p>Threads: any. Deliveries into one destination wait for each other, and for {@link
 * #touched()}; the changed rectangle is that of the latest delivery. Cost: a few dozen bytes; the
 * object holds its pixels (the buffer, array or bitmap) for as long as it lives.
 */
public final class RetainedFrame {
  final Object pixels;
  final int kind;
  final int offset;
  final int stride;
  // What the pixels hold (series, delivery), as the decoder marked them; 0
  // for nothing known.
  final long[] held = new long[Wire.HELD_FIELDS];
  // What the latest delivery wrote: x, y, width, height.
  final int[] changed = new int[Wire.CHANGED_FIELDS];

  private RetainedFrame(Object pixels, int kind, int offset, int stride) {
    this.pixels = pixels;
    this.kind = kind;
    this.offset = offset;
    this.stride = stride;
  }

  /**
   * A destination of RGBA bytes, straight alpha, rows without gaps from the buffer's start, as
   * {@link Tessary#nextFrame(ByteBuffer)} writes them; its position and limit are left alone.
   *
   * @param rgba a direct, writable buffer of at least {@code width * height * 4} bytes for the
   *     frames it will take (checked at each delivery)
   * @return the destination
   * @throws IllegalArgumentException when the buffer is not direct or is read-only
   * @throws NullPointerException when {@code rgba} is null
   */
  public static RetainedFrame of(ByteBuffer rgba) {
    Objects.requireNonNull(rgba, "rgba");
    if (!rgba.isDirect() || rgba.isReadOnly()) {
      throw new IllegalArgumentException("frames are written into a direct, writable buffer");
    }
    return new RetainedFrame(rgba, Wire.RETAINED_BUFFER, 0, 0);
  }

  /**
   * A destination of {@code int} pixels, {@code 0xAARRGGBB}, straight alpha, as {@link
   * Tessary#nextFrame(int[], int, int)} writes them: a {@code BufferedImage.TYPE_INT_ARGB}
   * raster's array, for one.
   *
   * @param argb the pixels; row {@code y} starts at {@code offset + y * scanlineStride}, and the
   *     ints between rows are left alone (the frame must fit, checked at each delivery)
   * @param offset where the first row starts
   * @param scanlineStride ints from the start of one row to the next
   * @return the destination
   * @throws NullPointerException when {@code argb} is null
   */
  public static RetainedFrame of(int[] argb, int offset, int scanlineStride) {
    Objects.requireNonNull(argb, "argb");
    return new RetainedFrame(argb, Wire.RETAINED_INTS, offset, scanlineStride);
  }

  /**
   * A destination in an {@code ARGB_8888} bitmap of the frame's size, written as {@link
   * Tessary#nextFrameToBitmap} writes it (premultiplied unless the bitmap holds straight alpha):
   * only the changed rows and columns are premultiplied and copied.
   *
   * @param bitmap the bitmap; its format and size are checked at each delivery
   * @return the destination
   * @throws NullPointerException when {@code bitmap} is null
   */
  public static RetainedFrame of(Bitmap bitmap) {
    Objects.requireNonNull(bitmap, "bitmap");
    return new RetainedFrame(bitmap, Wire.RETAINED_BITMAP, 0, 0);
  }

  /** Says that the pixels were changed by someone other than a decoder: the next delivery writes the whole frame. */
  public synchronized void touched() {
    held[0] = 0;
    held[1] = 0;
  }

  /**
   * Whether the latest delivery changed any pixel.
   *
   * @return false before the first delivery, when the frame delivered equals the one held, and when
   *     no frame was left to deliver
   */
  public synchronized boolean hasChanged() {
    return changed[2] > 0 && changed[3] > 0;
  }

  /**
   * The left edge of the rectangle that the latest delivery wrote, in the frame's pixels.
   *
   * @return the column, 0 when nothing changed
   */
  public synchronized int changedX() {
    return changed[0];
  }

  /**
   * The top edge of the rectangle that the latest delivery wrote.
   *
   * @return the row, 0 when nothing changed
   */
  public synchronized int changedY() {
    return changed[1];
  }

  /**
   * The width of the rectangle that the latest delivery wrote: every pixel that differs from the
   * frame held before lies within it.
   *
   * @return pixels, 0 when nothing changed
   */
  public synchronized int changedWidth() {
    return changed[2];
  }

  /**
   * The height of the rectangle that the latest delivery wrote.
   *
   * @return pixels, 0 when nothing changed
   */
  public synchronized int changedHeight() {
    return changed[3];
  }
}
