package com.brackwell.tessary.swing;

import com.brackwell.tessary.RetainedFrame;
import com.brackwell.tessary.play.FrameSurfaces;
import java.awt.image.BufferedImage;
import java.awt.image.DataBufferInt;

/**
 * Desktop pictures for a player: {@code TYPE_INT_ARGB} images whose own int pixels the decoder
 * writes into, straight alpha, as Java2D draws them.
 */
public final class ImageSurfaces implements FrameSurfaces<BufferedImage> {
  @Override
  public BufferedImage create(int width, int height) {
    return new BufferedImage(width, height, BufferedImage.TYPE_INT_ARGB);
  }

  @Override
  public RetainedFrame destinationOf(BufferedImage picture) {
    int[] argb = ((DataBufferInt) picture.getRaster().getDataBuffer()).getData();
    return RetainedFrame.of(argb, 0, picture.getWidth());
  }
}
