package com.brackwell.tessary.play;

import com.brackwell.tessary.RetainedFrame;

/**
 * The pictures a player decodes into and a view draws: an Android {@code Bitmap}, a desktop {@code
 * BufferedImage}. A player holds two of each size it shows, one shown and one being decoded, and
 * writes into them only through the destinations given here.
 *
 * @param <S> the picture type
 */
public interface FrameSurfaces<S> {
  /**
   * A new picture, from any thread.
   *
   * @param width its width in pixels, 1 or more
   * @param height its height in pixels, 1 or more
   * @return a picture that nothing else writes into
   */
  S create(int width, int height);

  /**
   * The picture's pixels as a destination that keeps them between frames; called once per picture.
   *
   * @param surface a picture from {@link #create}
   * @return its destination
   */
  RetainedFrame destinationOf(S surface);
}
