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
  private byte[] bytes = new byte[16 << 10];
  private int length;
  private boolean finished;
  private final List<Runnable> arrivals = new CopyOnWriteArrayList<>();

  /**
   * Adds the next bytes of the file.
   *
   * @param piece the bytes, copied
   * @param offset where they start
   * @param count how many
   * @throws IllegalStateException after {@link #finish()}
   * @throws IndexOutOfBoundsException when the range lies outside {@code piece}
   */
  public void append(byte[] piece, int offset, int count) {
    Objects.requireNonNull(piece, "piece");
    if (offset < 0 || count < 0 || offset > piece.length - count) {
      throw new IndexOutOfBoundsException("bytes " + offset + " to " + ((long) offset + count) + " of " + piece.length);
    }
    synchronized (this) {
      if (finished) throw new IllegalStateException("the file is finished");
      if (length + count > bytes.length) bytes = Arrays.copyOf(bytes, Math.max(bytes.length * 2, length + count));
      System.arraycopy(piece, offset, bytes, length, count);
      length += count;
    }
    for (Runnable arrival : arrivals) arrival.run();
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
