package com.brackwell.tessary.imageio;

import javax.imageio.ImageReadParam;

/**
 * How {@link WebPImageReader} reads a frame: {@link ImageReadParam}'s source region, subsampling,
 * destination and destination type, and a source render size, which decodes at a smaller size
 * through libwebp's scaling (stills) or Tessary's compositor at that size (animations) instead of
 * decoding at full size.
 *
 * <p>A render size is a downscale: each side from 1 up to the canvas's; sides are scaled
 * independently. The source region and subsampling then apply to the frame at the render size.
 */
public final class WebPImageReadParam extends ImageReadParam {
  /** A param with nothing set: the whole frame, at full size, into a new image. */
  public WebPImageReadParam() {
    canSetSourceRenderSize = true;
  }
}
