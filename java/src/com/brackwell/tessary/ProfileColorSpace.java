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
  // A tone curve matches a space's when it stays this close to it in linear light, at every one of
  // CURVE_POINTS samples: a table or a fit of the function passes; a gamma of 1.8 or 2.2 for sRGB's
  // curve does not.
  private static final double CURVE_CLOSE = 0.002;
  private static final int CURVE_POINTS = 64;

  // Transfer functions, from an encoded sample to linear light: each name's curve as Android's
  // ColorSpace defines it. (The Android jar has no lambdas.)
  private static final int SRGB_CURVE = 0;
  private static final int GAMMA_563_256 = 1;
  private static final int BT2020_CURVE = 2;
  private static final int LINEAR = 3;
  private static final int[] CURVES = {SRGB_CURVE, SRGB_CURVE, GAMMA_563_256, BT2020_CURVE};

  private static double linearLight(int transfer, double v) {
    switch (transfer) {
      case SRGB_CURVE:
        return v <= 0.04045 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4);
      case GAMMA_563_256:
        return Math.pow(v, 563 / 256.0);
      case BT2020_CURVE:
        return v < 0.08145 ? v / 4.5 : Math.pow((v + 0.0993) / 1.0993, 1 / 0.45);
      default:
        return v;
    }
  }

  private ProfileColorSpace() {}

  /**
   * The name of the {@code android.graphics.ColorSpace.Named} constant that the profile describes:
   * {@code SRGB}, {@code LINEAR_SRGB}, {@code DISPLAY_P3}, {@code ADOBE_RGB} or {@code BT2020},
   * when its primaries and all three of its tone curves are that space's; null for no profile, one
   * that is not of RGB matrix-and-curves form, or any other primaries or curves.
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
      if (curvesAre(profile, CURVES[space])) return NAMES[space];
      return space == 0 && curvesAre(profile, LINEAR) ? "LINEAR_SRGB" : null;
    }
    return null;
  }

  /** Whether all three tone curves follow {@code transfer}. */
  private static boolean curvesAre(ByteBuffer profile, int transfer) {
    for (String curve : new String[] {"rTRC", "gTRC", "bTRC"}) {
      int at = tag(profile, curve);
      for (int i = 0; i <= CURVE_POINTS; i++) {
        double encoded = i / (double) CURVE_POINTS;
        double linear = curveAt(profile, at, encoded);
        if (Double.isNaN(linear) || Math.abs(linear - linearLight(transfer, encoded)) > CURVE_CLOSE) return false;
      }
    }
    return true;
  }

  /**
   * A tone curve's linear light for an encoded sample: a table, a gamma or a parametric curve;
   * NaN when there is no curve there that can be read.
   */
  private static double curveAt(ByteBuffer profile, int at, double x) {
    if (at < 0 || (long) at + 12 > profile.capacity()) return Double.NaN;
    if (profile.getInt(at) == fourCc("curv")) {
      int entries = profile.getInt(at + 8);
      if (entries < 0 || (long) at + 12 + 2L * entries > profile.capacity()) return Double.NaN;
      if (entries == 0) return x;
      if (entries == 1) return Math.pow(x, (profile.getShort(at + 12) & 0xFFFF) / 256.0);
      double place = x * (entries - 1);
      int below = Math.min(entries - 2, (int) place);
      double low = (profile.getShort(at + 12 + 2 * below) & 0xFFFF) / 65535.0;
      double high = (profile.getShort(at + 12 + 2 * below + 2) & 0xFFFF) / 65535.0;
      return low + (high - low) * (place - below);
    }
    if (profile.getInt(at) != fourCc("para")) return Double.NaN;
    int type = profile.getShort(at + 8);
    int[] counts = {1, 3, 4, 5, 7};
    if (type < 0 || type >= counts.length || (long) at + 12 + 4L * counts[type] > profile.capacity()) {
      return Double.NaN;
    }
    double[] p = new double[7];
    for (int i = 0; i < counts[type]; i++) p[i] = profile.getInt(at + 12 + 4 * i) / 65536.0;
    double g = p[0];
    double a = p[1];
    double b = p[2];
    double c = p[3];
    double d = p[4];
    double e = p[5];
    double f = p[6];
    switch (type) {
      case 0:
        return Math.pow(x, g);
      case 1:
        return x >= -b / a ? Math.pow(a * x + b, g) : 0;
      case 2:
        return x >= -b / a ? Math.pow(a * x + b, g) + c : c;
      case 3:
        return x >= d ? Math.pow(a * x + b, g) : c * x;
      default:
        return x >= d ? Math.pow(a * x + b, g) + e : c * x + f;
    }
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
