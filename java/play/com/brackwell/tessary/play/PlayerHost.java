package com.brackwell.tessary.play;

/**
 * What a player asks of the view that shows it; every method is called on the thread that drives
 * the player (the UI thread), and must return at once.
 *
 * @param <S> the picture type
 */
public interface PlayerHost<S> {
  /**
   * Shows {@code surface} from now on; the pixels that may differ from the picture shown before lie
   * in the rectangle given (the whole picture for the first, or after a change of size). The
   * surface stays unchanged until the next call.
   *
   * @param surface the picture to draw
   * @param x the rectangle's left edge in the picture's pixels
   * @param y its top edge
   * @param width its width
   * @param height its height
   */
  void show(S surface, int x, int y, int width, int height);

  /**
   * Asks for {@link AnimationPlayer#update()} at clock time {@code nanoTime}, replacing the time
   * asked before.
   *
   * @param nanoTime a time of the player's clock
   */
  void wakeAt(long nanoTime);

  /**
   * Runs {@code task} on the thread that drives the player, soon; called from decoding threads.
   *
   * @param task what to run
   */
  void post(Runnable task);
}
