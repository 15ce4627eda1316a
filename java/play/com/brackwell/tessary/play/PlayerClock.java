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
   * The time now.
   *
   * @return nanoseconds from an arbitrary origin that does not change, never going back
   */
  long nanoTime();
}
