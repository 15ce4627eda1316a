package com.brackwell.tessary.play;

/** What a player tells as it plays, on the thread that drives it. Every method does nothing by default. */
public interface PlayerListener {
  /** Play started (or started again after {@link AnimationPlayer#stop()} or the end). */
  default void started() {}

  /**
   * A frame is shown.
   *
   * @param index its index within the pass
   * @param pass its pass, from 0
   */
  default void frameShown(int index, long pass) {}

  /**
   * A pass ended: the first frame of the next one is shown.
   *
   * @param pass the pass that ended, from 0
   */
  default void passEnded(long pass) {}

  /** The last pass ended, its last frame shown; once a play. */
  default void ended() {}

  /**
   * The player stopped for good: a frame could not be decoded (no memory, a size refused).
   *
   * @param failure what went wrong, also {@link AnimationPlayer#failure()}
   */
  default void failed(Throwable failure) {}
}
