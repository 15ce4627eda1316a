package com.brackwell.tessary;

import java.io.IOException;

/**
 * Why an image cannot be decoded, from {@link Tessary#open} and the arriving road: the bytes are
 * not a WebP image, the file ends early, or the image asks for more than the {@linkplain Limits
 * process's limits} allow; or, from {@link Tessary#requireLastFrameWhole()}, a frame whose pixels
 * cannot be decoded. The message says what the image asked for ("the canvas of 8192 x 8192 is more
 * than the pixel budget of 67108864 pixels", "the WebP file ends after 3000 of its 10072 bytes");
 * the command-line tool and the ImageIO reader say the same words.
 *
 * <p>The native memory limit refuses nothing: past it, the natives of dropped objects are freed
 * first, and an image that still finds no memory is refused as {@link Reason#OUT_OF_MEMORY}.
 */
public final class ImageRefusedException extends IOException {
  private static final long serialVersionUID = 1L;

  /** The kinds of refusal. */
  public enum Reason {
    /** Bytes that libwebp cannot parse as a WebP image. */
    NOT_WEBP,
    /** A WebP file whose RIFF header promises more bytes than there are. */
    TRUNCATED,
    /** A canvas of more pixels than the {@linkplain Limits#pixelBudget() pixel budget}. */
    OVER_PIXEL_BUDGET,
    /** Frames that ask for more work than the file's bytes allow ({@link Limits#workBudget()}). */
    OVER_WORK_BUDGET,
    /** An animation that libwebp's animation decoder would refuse, or whose canvas has no memory. */
    ANIMATION_REFUSED,
    /** No memory for a copy of the image's bytes. */
    OUT_OF_MEMORY,
    /** A frame whose bitstream libwebp cannot decode; the image's other frames may be whole. */
    FRAME_DAMAGED
  }

  /** Why the image was refused. */
  private final Reason reason;

  /**
   * A refusal, as the native side raises it.
   *
   * @param reason the reason's ordinal
   * @param message what the image asked for, in words
   */
  ImageRefusedException(int reason, String message) {
    super(message);
    Reason[] reasons = Reason.values();
    this.reason = reason >= 0 && reason < reasons.length ? reasons[reason] : Reason.NOT_WEBP;
  }

  /**
   * Why the image was refused.
   *
   * @return the reason
   */
  public Reason reason() {
    return reason;
  }
}
