package com.brackwell.tessary.play;

/** Where a player reads the time: the system's monotonic clock, or a test's own. */
public interface PlayerClock {
  /** The system's monotonic clock, {@link System#nanoTime()}. */
  PlayerClock SYSTEM =
      new PlayerClock() {
        @Override
        public long nanoTime() {
          return System.nanoTime();
        }
      };

  /**
   * Whole milliseconds from now until {@code nanoTime} of the system's clock, rounded up so that a
   * timer set for them fires no earlier; 0 for a time past.
   *
   * @param nanoTime a time of {@link #SYSTEM}
   * @return milliseconds, 0 or more
   */
  static long millisUntil(long nanoTime) {
    return Math.max(0, (nanoTime - System.nanoTime() + 999_999) / 1_000_000);
  }

  /**
   * The time now.
   *
   * @return nanoseconds from an arbitrary origin that does not change, never going back
   */
  long nanoTime();
}
