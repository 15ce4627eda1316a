package com.brackwell.tessary.imageio;

import java.awt.color.ColorSpace;
import java.awt.color.ICC_ColorSpace;
import java.awt.color.ICC_Profile;
import java.awt.image.BufferedImage;
import java.awt.image.ColorConvertOp;
import java.awt.image.ColorModel;
import java.awt.image.ComponentColorModel;
import java.awt.image.DataBuffer;
import java.awt.image.DirectColorModel;
import java.awt.image.Raster;
import java.awt.image.WritableRaster;

/**
 * Images and the ICC profiles that say what their samples mean, as the ImageIO reader and writer
 * and the command-line tool use them. Java's own colour management (LittleCMS in the JDK) does the
 * conversions. Threads: any; every method works on its arguments alone.
 */
public final class ColorProfiles {
  private static final int ALPHA = 0xFF000000;
  private static final int[] RGB_MASKS = {0xFF0000, 0xFF00, 0xFF};

  private ColorProfiles() {}

  /**
   * The colour space of an ICC profile of RGB samples, or null when there is nothing to convert:
   * no profile, one that Java cannot read or use, one of other samples than RGB, or one whose
   * colours are sRGB's (many files carry an sRGB profile; their samples are taken as they are).
   *
   * <p>Cost: parsing the profile and converting a few hundred colours through it once.
   *
   * @param profile the profile's bytes, or null
   * @return the colour space, or null
   */
  public static ICC_ColorSpace rgbSpaceOf(byte[] profile) {
    return read(profile).space;
  }

  /** What a file's ICC profile makes of its samples. */
  static final class Reading {
    /** The samples' colour space; null when they are read as sRGB's. */
    final ICC_ColorSpace space;
    /** Why Java's colour management cannot use the profile; null when it can, or there is none. */
    final String unusable;

    Reading(ICC_ColorSpace space, String unusable) {
      this.space = space;
      this.unusable = unusable;
    }
  }

  /**
   * The profile read and tried once: a profile that Java loads but cannot convert through (no
   * tone curves, no tags, a tag of no bytes) is unusable, so its samples are read as they are.
   */
  static Reading read(byte[] profile) {
    if (profile == null) return new Reading(null, null);
    try {
      ICC_ColorSpace space = new ICC_ColorSpace(ICC_Profile.getInstance(profile));
      if (!isProfiledRgb(space)) return new Reading(null, null);
      return new Reading(givesSrgbColours(space) ? null : space, null);
    } catch (IllegalArgumentException | java.awt.color.CMMException | java.awt.color.ProfileDataException unusable) {
      return new Reading(null, unusable.getMessage() != null ? unusable.getMessage() : unusable.toString());
    }
  }

  /**
   * Whether samples in {@code space} are RGB whose colours an ICC profile other than Java's sRGB
   * describes: the space of an image whose samples are written with their profile.
   *
   * @param space a colour space
   * @return true for an RGB {@code ICC_ColorSpace} other than sRGB
   */
  public static boolean isProfiledRgb(ColorSpace space) {
    return space instanceof ICC_ColorSpace && !space.isCS_sRGB() && space.getType() == ColorSpace.TYPE_RGB
        && space.getNumComponents() == 3;
  }

  /** Whether colours through the space come out as they went in, within a step of 8-bit rounding. */
  private static boolean givesSrgbColours(ICC_ColorSpace space) {
    int[] samples = new int[6 * 6 * 6];
    int i = 0;
    for (int r = 0; r < 256; r += 51) {
      for (int g = 0; g < 256; g += 51) {
        for (int b = 0; b < 256; b += 51) samples[i++] = ALPHA | r << 16 | g << 8 | b;
      }
    }
    int[] converted = toSrgb(samples, samples.length, 1, space, false);
    for (int j = 0; j < samples.length; j++) {
      for (int shift = 0; shift < 24; shift += 8) {
        if (Math.abs((samples[j] >> shift & 0xFF) - (converted[j] >> shift & 0xFF)) > 1) return false;
      }
    }
    return true;
  }

  /**
   * The image with its samples as they are, read in another colour space: the same raster, so
   * that a profile attached (or taken off, with sRGB) changes what the samples mean and not the
   * samples. Images of other colour models than packed and component ones are first copied into
   * {@code int} ARGB samples.
   *
   * @param image an image of RGB samples
   * @param space an RGB colour space
   * @return an image over the same samples (a copy for other colour models)
   * @throws IllegalArgumentException when {@code space} is not of three components
   */
  public static BufferedImage withColorSpace(BufferedImage image, ColorSpace space) {
    if (space.getNumComponents() != 3) throw new IllegalArgumentException("an RGB colour space has three components");
    ColorModel model = image.getColorModel();
    if (model.getColorSpace() == space) return image;
    ColorModel relabelled;
    WritableRaster raster = image.getRaster();
    if (model instanceof DirectColorModel && model.getNumColorComponents() == 3) {
      DirectColorModel direct = (DirectColorModel) model;
      relabelled = new DirectColorModel(space, direct.getPixelSize(), direct.getRedMask(), direct.getGreenMask(),
          direct.getBlueMask(), direct.getAlphaMask(), direct.isAlphaPremultiplied(), direct.getTransferType());
    } else if (model instanceof ComponentColorModel && model.getNumColorComponents() == 3) {
      relabelled = new ComponentColorModel(space, model.getComponentSize(), model.hasAlpha(),
          model.isAlphaPremultiplied(), model.getTransparency(), model.getTransferType());
    } else {
      BufferedImage argb = new BufferedImage(image.getWidth(), image.getHeight(), BufferedImage.TYPE_INT_ARGB);
      // Other models (indexed ones) read as sRGB: their entries are the samples as stored.
      int[] row = new int[image.getWidth()];
      for (int y = 0; y < image.getHeight(); y++) {
        image.getRGB(0, y, row.length, 1, row, 0, row.length);
        argb.setRGB(0, y, row.length, 1, row, 0, row.length);
      }
      return withColorSpace(argb, space);
    }
    return new BufferedImage(relabelled, raster, model.isAlphaPremultiplied(), null);
  }

  /**
   * The colour model of {@code int} ARGB (or RGB) samples in {@code space}: the layout of {@code
   * TYPE_INT_ARGB} with the file's colours.
   */
  static DirectColorModel intModel(ColorSpace space, boolean alpha) {
    return new DirectColorModel(space, alpha ? 32 : 24, RGB_MASKS[0], RGB_MASKS[1], RGB_MASKS[2], alpha ? ALPHA : 0,
        false, DataBuffer.TYPE_INT);
  }

  /**
   * {@code int} ARGB samples in {@code space}, {@code width x height} of them row after row,
   * converted to sRGB by Java's colour management; alpha is kept.
   */
  static int[] toSrgb(int[] argb, int width, int height, ColorSpace space, boolean alpha) {
    DirectColorModel from = intModel(space, alpha);
    WritableRaster samples = Raster.createPackedRaster(
        new java.awt.image.DataBufferInt(argb, width * height), width, height, width, from.getMasks(), null);
    BufferedImage source = new BufferedImage(from, samples, false, null);
    BufferedImage converted =
        new BufferedImage(width, height, alpha ? BufferedImage.TYPE_INT_ARGB : BufferedImage.TYPE_INT_RGB);
    new ColorConvertOp(null).filter(source, converted);
    int[] result = new int[width * height];
    converted.getRGB(0, 0, width, height, result, 0, width);
    return result;
  }
}
