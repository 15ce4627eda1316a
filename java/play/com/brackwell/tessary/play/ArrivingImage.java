package com.brackwell.tessary.play;

import java.util.Arrays;
import java.util.List;
import java.util.Objects;
import java.util.concurrent.CopyOnWriteArrayList;

/**
 * The bytes of a WebP file that is still arriving (a download), for players that play what has
 * come: give it each piece with {@link #append}, and {@link #finish()} when no more will come. A
 * player built on it shows the first frame once its bytes are in and waits at the last frame
 * that has come, without counting the wait as lateness.
 *
 * <p>Threads: any; pieces may come on a network thread while players read on theirs. Memory: the
 * bytes come so far, kept while a player may need them again (to decode at another size).
 */
public final class ArrivingImage {
  // "RIFF" and the length of what follows.
  private static final int RIFF_HEADER = 8;
  private byte[] bytes = new byte[16 << 10];
  private int length;
  private boolean finished;
  private final List<Runnable> arrivals = new CopyOnWriteArrayList<>();

  /**
   * Adds the next bytes of the file. Bytes past the end that the file's header declares are
   * dropped, as a decoder ignores them.
   *
   * @param piece the bytes, copied
   * @param offset where they start
   * @param count how many
   * @return whether more bytes are awaited: false once the file has come whole
   * @throws IllegalStateException after {@link #finish()}
   * @throws IndexOutOfBoundsException when the range lies outside {@code piece}
   */
  public boolean append(byte[] piece, int offset, int count) {
    Objects.requireNonNull(piece, "piece");
    if (offset < 0 || count < 0 || offset > piece.length - count) {
      throw new IndexOutOfBoundsException("bytes " + offset + " to " + ((long) offset + count) + " of " + piece.length);
    }
    boolean awaiting;
    synchronized (this) {
      if (finished) throw new IllegalStateException("the file is finished");
      // The header first, as it says where the file ends.
      for (int taken = 0, step; taken < count && length < declaredLength(); taken += step) {
        step = (int) Math.min(count - taken, length < RIFF_HEADER ? RIFF_HEADER - length : declaredLength() - length);
        if (length + step > bytes.length) bytes = Arrays.copyOf(bytes, Math.max(bytes.length * 2, length + step));
        System.arraycopy(piece, offset + taken, bytes, length, step);
        length += step;
      }
      awaiting = length < declaredLength();
    }
    for (Runnable arrival : arrivals) arrival.run();
    return awaiting;
  }

  /**
   * The file's length as its RIFF header declares it, once its first 8 bytes have come; until
   * then, and for bytes that are no RIFF file (which a decoder refuses), as long as an array can be.
   */
  private long declaredLength() {
    if (length < RIFF_HEADER || bytes[0] != 'R' || bytes[1] != 'I' || bytes[2] != 'F' || bytes[3] != 'F') {
      return Integer.MAX_VALUE;
    }
    long payload = (bytes[4] & 0xFFL) | (bytes[5] & 0xFFL) << 8 | (bytes[6] & 0xFFL) << 16 | (bytes[7] & 0xFFL) << 24;
    return Math.min(Integer.MAX_VALUE, RIFF_HEADER + payload);
  }

  /** No more bytes come. */
  public void finish() {
    synchronized (this) {
      if (finished) return;
      finished = true;
    }
    for (Runnable arrival : arrivals) arrival.run();
  }

  /** What has come: the bytes (read only the first {@code length}), and whether that is all. */
  static final class Snapshot {
    final byte[] bytes;
    final int length;
    final boolean finished;

    Snapshot(byte[] bytes, int length, boolean finished) {
      this.bytes = bytes;
      this.length = length;
      this.finished = finished;
    }
  }

  // The array only grows by copying, so the one handed out keeps its bytes.
  synchronized Snapshot snapshot() {
    return new Snapshot(bytes, length, finished);
  }

  void onArrival(Runnable arrival) {
    arrivals.add(arrival);
  }

  void forget(Runnable arrival) {
    arrivals.remove(arrival);
  }
}
