package com.brackwell.tessary;

/**
 * The numbers that cross between Java and the native side, mirroring the native wire header
 * ({@code jni/Wire.h}); a test compares the two through {@link #nativeValues()}.
 */
final class Wire {
  static {
    NativeLibrary.load();
  }

  private Wire() {}

  // What setting a target size answers.
  static final int TARGET_SET = 0;
  static final int TARGET_NO_IMAGE = 1;
  static final int TARGET_FRAME_DELIVERED = 2;
  static final int TARGET_OUT_OF_RANGE = 3;
  static final int TARGET_REGION_OF_ANIMATION = 4;
  static final int TARGET_HEIGHT_TOO_FINE = 5;
  static final int TARGET_OUT_OF_MEMORY = 6;

  // Why a decoder holds no image: ImageRefusedException.Reason's ordinals.
  static final int REFUSED_NOT_WEBP = 0;
  static final int REFUSED_TRUNCATED = 1;
  static final int REFUSED_OVER_PIXEL_BUDGET = 2;
  static final int REFUSED_OVER_WORK_BUDGET = 3;
  static final int REFUSED_ANIMATION = 4;
  static final int REFUSED_OUT_OF_MEMORY = 5;

  // The frame table: ints a frame (x, y, width, height, duration, end time,
  // flags), and the flags' bits.
  static final int FRAME_FIELDS = 7;
  static final int FRAME_HAS_ALPHA = 1;
  static final int FRAME_LOSSLESS = 2;
  static final int FRAME_BLENDS = 4;
  static final int FRAME_DISPOSES = 8;
  static final int FRAME_KEY = 16;

  // Which metadata chunk is asked for.
  static final int METADATA_ICC = 0;
  static final int METADATA_EXIF = 1;
  static final int METADATA_XMP = 2;

  // What the lean roads answer when no frame is left.
  static final int NO_FRAME = -1;

  // A retained destination's kinds of pixels, and the lengths of its state:
  // what it holds (series, delivery) and what was written (x, y, w, h).
  static final int RETAINED_BUFFER = 0;
  static final int RETAINED_INTS = 1;
  static final int RETAINED_BITMAP = 2;
  static final int HELD_FIELDS = 2;
  static final int CHANGED_FIELDS = 4;

  /** Every value above, in the order the native side lists its own. */
  static int[] javaValues() {
    return new int[] {
      TARGET_SET, TARGET_NO_IMAGE, TARGET_FRAME_DELIVERED, TARGET_OUT_OF_RANGE, TARGET_REGION_OF_ANIMATION,
      TARGET_HEIGHT_TOO_FINE, TARGET_OUT_OF_MEMORY, REFUSED_NOT_WEBP, REFUSED_TRUNCATED, REFUSED_OVER_PIXEL_BUDGET,
      REFUSED_OVER_WORK_BUDGET, REFUSED_ANIMATION, REFUSED_OUT_OF_MEMORY, FRAME_FIELDS, FRAME_HAS_ALPHA,
      FRAME_LOSSLESS, FRAME_BLENDS, FRAME_DISPOSES, FRAME_KEY, METADATA_ICC, METADATA_EXIF, METADATA_XMP, NO_FRAME,
      RETAINED_BUFFER, RETAINED_INTS, RETAINED_BITMAP, HELD_FIELDS, CHANGED_FIELDS
    };
  }

  /** The native side's values, in the same order. */
  static native int[] nativeValues();
}
