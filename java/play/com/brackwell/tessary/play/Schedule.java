package com.brackwell.tessary.play;

import com.brackwell.tessary.WebPFrame;
import java.util.List;

/**
 * When each frame shows: frame {@code i} of a pass from the end of frame {@code i - 1} until its
 * own end, pass after pass. Play time is counted in milliseconds from the start of the first pass;
 * a frame is named by its number in the whole play, {@code pass * frameCount + index}. Immutable.
 */
final class Schedule {
  /** Durations at or under this many milliseconds show as {@link #BROWSER_DURATION_MS}. */
  static final int BROWSER_SHORTEST_MS = 10;

  static final int BROWSER_DURATION_MS = 100;

  private final long[] ends;
  private final long passMs;

  private Schedule(long[] ends) {
    this.ends = ends;
    this.passMs = ends[ends.length - 1];
  }

  /**
   * The schedule of an image's frames.
   *
   * @param frames the frame table, one entry for a still
   * @param asBrowsers whether durations of 10 ms or less show as 100 ms
   */
  static Schedule of(List<WebPFrame> frames, boolean asBrowsers) {
    long[] ends = new long[Math.max(1, frames.size())];
    long end = 0;
    for (int i = 0; i < frames.size(); i++) {
      int duration = frames.get(i).durationMs();
      if (asBrowsers && duration <= BROWSER_SHORTEST_MS) duration = BROWSER_DURATION_MS;
      end += duration;
      ends[i] = end;
    }
    return new Schedule(ends);
  }

  int frameCount() {
    return ends.length;
  }

  long passMs() {
    return passMs;
  }

  /**
   * The frame shown at play time {@code playMs} when {@code passes} passes are played (0: for
   * ever): after the last pass, and in a pass of no duration, the last frame stays.
   */
  long frameAt(long playMs, int passes) {
    long last = passes == 0 ? Long.MAX_VALUE : (long) passes * ends.length - 1;
    if (passMs == 0) return passes == 0 ? ends.length - 1 : last;
    long pass = Math.max(0, playMs) / passMs;
    long within = Math.max(0, playMs) % passMs;
    // The first frame that ends after `within`.
    int low = 0;
    int high = ends.length - 1;
    while (low < high) {
      int middle = (low + high) >>> 1;
      if (ends[middle] > within) {
        high = middle;
      } else {
        low = middle + 1;
      }
    }
    if (passes != 0 && pass >= passes) return last;
    return pass * ends.length + low;
  }

  /** The play time at which frame {@code frame} (a number in the whole play) starts. */
  long startOf(long frame) {
    int index = indexOf(frame);
    return passOf(frame) * passMs + (index == 0 ? 0 : ends[index - 1]);
  }

  /** The index within its pass of frame {@code frame}. */
  int indexOf(long frame) {
    return (int) (frame % ends.length);
  }

  /** The pass of frame {@code frame}, from 0. */
  long passOf(long frame) {
    return frame / ends.length;
  }

  /** Whether frame {@code frame} is the last that {@code passes} passes show (never for 0). */
  boolean isLast(long frame, int passes) {
    return passes != 0 && frame >= (long) passes * ends.length - 1;
  }
}
