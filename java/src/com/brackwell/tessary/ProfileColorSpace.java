package com.brackwell.tessary;

import java.nio.ByteBuffer;

/**
 * Which of Android's named colour spaces an ICC profile describes, from the profile's primaries
 * and tone curve, without any colour management: for the {@code Bitmap} road, whose pixels are the
 * file's samples as stored. On API 26 and later an app tags its bitmap with the space:
 *
 * <pre>{@code
 * String name = ProfileColorSpace.androidName(decoder.iccProfile());
 * ColorSpace space = ColorSpace.get(name != null ? ColorSpace.Named.valueOf(name) : ColorSpace.Named.SRGB);
 * Bitmap bitmap = Bitmap.createBitmap(width, height, Bitmap.Config.ARGB_8888, true, space);
 * }</pre>
 *
 * <p>For a profile Android has no name for, the bytes are there ({@link Tessary#iccProfile()}) for
 * a colour-managed app to use. Threads: any. Cost: reading a few of the profile's tags.
 */
public final class ProfileColorSpace {
  // Android's names, with each space's primaries as an ICC profile stores them (adapted to D50).
  private static final String[] NAMES = {"SRGB", "DISPLAY_P3", "ADOBE_RGB", "BT2020"};
  private static final double[][] PRIMARIES = {
    {0.4361, 0.2225, 0.0139, 0.3851, 0.7169, 0.0971, 0.1431, 0.0606, 0.7141},
    {0.5151, 0.2412, -0.0011, 0.2920, 0.6922, 0.0419, 0.1571, 0.0666, 0.7841},
    {0.6097, 0.3111, 0.0195, 0.2053, 0.6257, 0.0609, 0.1492, 0.0632, 0.7446},
    {0.6734, 0.2790, -0.0019, 0.1656, 0.6753, 0.0299, 0.1251, 0.0456, 0.7968},
  };
  private static final double CLOSE = 0.003;

  private ProfileColorSpace() {}

  /**
   * The name of the {@code android.graphics.ColorSpace.Named} constant that the profile describes:
   * {@code SRGB}, {@code LINEAR_SRGB}, {@code DISPLAY_P3}, {@code ADOBE_RGB} or {@code BT2020};
   * null for no profile, one that is not of RGB matrix-and-curves form, or other primaries.
   *
   * @param icc the profile's bytes, or null
   * @return the name, or null
   */
  public static String androidName(byte[] icc) {
    if (icc == null || icc.length < 132) return null;
    ByteBuffer profile = ByteBuffer.wrap(icc);
    if (profile.getInt(16) != fourCc("RGB ")) return null;
    double[] primaries = new double[9];
    String[] colorants = {"rXYZ", "gXYZ", "bXYZ"};
    for (int i = 0; i < 3; i++) {
      int at = tag(profile, colorants[i]);
      if (at < 0 || (long) at + 20 > icc.length || profile.getInt(at) != fourCc("XYZ ")) return null;
      for (int j = 0; j < 3; j++) primaries[i * 3 + j] = profile.getInt(at + 8 + j * 4) / 65536.0;
    }
    for (int space = 0; space < NAMES.length; space++) {
      boolean same = true;
      for (int j = 0; j < 9; j++) same &= Math.abs(primaries[j] - PRIMARIES[space][j]) < CLOSE;
      if (!same) continue;
      Boolean linear = linearCurve(profile, tag(profile, "rTRC"));
      if (linear == null) return null;
      if (!linear) return NAMES[space];
      return space == 0 ? "LINEAR_SRGB" : null;
    }
    return null;
  }

  /** Whether a tone curve is linear light; null when there is no curve to read. */
  private static Boolean linearCurve(ByteBuffer profile, int at) {
    if (at < 0 || (long) at + 16 > profile.capacity()) return null;
    if (profile.getInt(at) == fourCc("curv")) {
      int entries = profile.getInt(at + 8);
      // No entries is the identity; one is a gamma in 8.8 fixed point.
      return entries == 0 || entries == 1 && (profile.getShort(at + 12) & 0xFFFF) == 0x100;
    }
    if (profile.getInt(at) == fourCc("para")) {
      return profile.getShort(at + 8) == 0 && profile.getInt(at + 12) == 0x10000;
    }
    return null;
  }

  /** Where the tag's data starts, or -1 when the profile has no such tag. */
  private static int tag(ByteBuffer profile, String signature) {
    int count = profile.getInt(128);
    for (int i = 0; i < count && 132 + i * 12 + 12 <= profile.capacity(); i++) {
      if (profile.getInt(132 + i * 12) == fourCc(signature)) return profile.getInt(132 + i * 12 + 4);
    }
    return -1;
  }

  private static int fourCc(String code) {
    return code.charAt(0) << 24 | code.charAt(1) << 16 | code.charAt(2) << 8 | code.charAt(3);
  }
}
