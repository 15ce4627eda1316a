package com.brackwell.tessary.imageio;

import java.awt.Rectangle;
import java.awt.color.ColorSpace;
import java.awt.image.BufferedImage;
import java.awt.image.ComponentColorModel;
import java.awt.image.DataBuffer;
import java.awt.image.Raster;
import java.nio.ByteBuffer;

/** The pixels of any {@link BufferedImage} as the RGBA bytes, straight alpha, that the encoders take. */
final class RgbaPixels {
  private RgbaPixels() {}

  /**
   * The pixels of {@code region} of the image, every {@code xStep}th column of every {@code yStep}th
   * row, as tight RGBA rows in a direct buffer.
   *
   * <p>Colours come through the image's colour model into sRGB, as {@link BufferedImage#getRGB}
   * gives them (indexed, premultiplied and custom images alike), except for grey images: their
   * samples are the grey levels, as image files store them, where {@code getRGB} would treat them
   * as linear light and brighten every mid-tone.
   */
  static ByteBuffer of(BufferedImage image, Rectangle region, int xStep, int yStep) {
    int width = (region.width + xStep - 1) / xStep;
    int height = (region.height + yStep - 1) / yStep;
    ByteBuffer rgba = ByteBuffer.allocateDirect(width * height * 4);
    boolean grey = isGrey(image);
    int[] row = new int[region.width];
    for (int y = 0; y < height; y++) {
      int sourceY = region.y + y * yStep;
      if (grey) {
        greyRow(image.getRaster(), region.x, sourceY, region.width, row);
      } else {
        image.getRGB(region.x, sourceY, region.width, 1, row, 0, region.width);
      }
      for (int x = 0; x < width; x++) {
        int argb = row[x * xStep];
        rgba.putInt(argb << 8 | argb >>> 24);
      }
    }
    return rgba.flip();
  }

  private static boolean isGrey(BufferedImage image) {
    return image.getColorModel() instanceof ComponentColorModel
        && image.getColorModel().getColorSpace().getType() == ColorSpace.TYPE_GRAY
        && (image.getRaster().getDataBuffer().getDataType() == DataBuffer.TYPE_BYTE
            || image.getRaster().getDataBuffer().getDataType() == DataBuffer.TYPE_USHORT);
  }

  /** A row of a grey (and alpha) raster as ARGB, each sample scaled to 8 bits. */
  private static void greyRow(Raster raster, int x, int y, int width, int[] argb) {
    boolean alpha = raster.getNumBands() > 1;
    for (int i = 0; i < width; i++) {
      int level = eightBits(raster, x + i, y, 0);
      int opacity = alpha ? eightBits(raster, x + i, y, 1) : 0xFF;
      argb[i] = opacity << 24 | level << 16 | level << 8 | level;
    }
  }

  private static int eightBits(Raster raster, int x, int y, int band) {
    int bits = raster.getSampleModel().getSampleSize(band);
    int sample = raster.getSample(x, y, band);
    return bits == 8 ? sample : (sample * 255 + ((1 << bits) - 1) / 2) / ((1 << bits) - 1);
  }
}
