package com.brackwell.tessary.imageio;

import javax.imageio.ImageReadParam;

/**
 * How {@link WebPImageReader} reads a frame: {@link ImageReadParam}'s source region, subsampling,
 * destination and destination type, and a source render size, which decodes at a smaller size
 * through libwebp's scaling (stills) or Tessary's compositor at that size (animations) instead of
 * decoding at full size.
 *
 * <p>Colours: see {@link #setConvertToSRGB}.
 *
 * <p>A render size is a downscale: each side from 1 up to the canvas's; sides are scaled
 * independently. The source region and subsampling then apply to the frame at the render size.
 */
public final class WebPImageReadParam extends ImageReadParam {
  private boolean convertToSRGB;

  /** A param with nothing set: the whole frame, at full size, into a new image. */
  public WebPImageReadParam() {
    canSetSourceRenderSize = true;
  }

  /**
   * Whether a file with an ICC profile is read into sRGB, its colours converted by Java's colour
   * management, instead of into an image in the profile's colour space (the default, which keeps
   * the samples as stored: drawing the image, or {@code getRGB}, converts them). For programs that
   * work on {@code TYPE_INT_ARGB} pixels and want them right. Files without a profile, or with an
   * sRGB one, read the same either way.
   *
   * @param convert true to convert to sRGB
   */
  public void setConvertToSRGB(boolean convert) {
    convertToSRGB = convert;
  }

  /**
   * Whether a file's colours are converted to sRGB.
   *
   * @return true to convert
   */
  public boolean isConvertToSRGB() {
    return convertToSRGB;
  }
}
