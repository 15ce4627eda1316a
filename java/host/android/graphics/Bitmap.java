package android.graphics;

import java.nio.Buffer;
import java.nio.ByteBuffer;

/**
 * Host stand-in for Android's {@code android.graphics.Bitmap}: the subset of its public API that
 * code written for Android uses to hand pixels to {@code Tessary.encodeRGBA}, with the same
 * memory layout. Never shipped to Android, where the platform class is used.
 *
 * <p>{@link Config#ARGB_8888} pixels are four bytes in memory, R, G, B, A, and, as on Android,
 * premultiplied by alpha unless {@link #setPremultiplied(boolean) setPremultiplied(false)} was
 * called. Rows are {@link #getRowBytes()} bytes apart.
 */
public final class Bitmap {
  /** Pixel formats, with the number Android's native bitmap library reports for each. */
  public enum Config {
    ALPHA_8(8, 1),
    RGB_565(4, 2),
    ARGB_4444(7, 2),
    ARGB_8888(1, 4);

    final int androidFormat;
    final int bytesPerPixel;

    Config(int androidFormat, int bytesPerPixel) {
      this.androidFormat = androidFormat;
      this.bytesPerPixel = bytesPerPixel;
    }
  }

  // Alpha flags of the native bitmap info.
  private static final int ALPHA_PREMUL = 0;
  private static final int ALPHA_OPAQUE = 1;
  private static final int ALPHA_UNPREMUL = 2;

  private final int width;
  private final int height;
  private final int rowBytes;
  private final Config config;
  private ByteBuffer pixels;
  private boolean premultiplied = true;
  private boolean hasAlpha;
  private int lockCount;

  private Bitmap(int width, int height, Config config, int rowBytes) {
    if (width <= 0 || height <= 0) {
      throw new IllegalArgumentException("width and height must be > 0");
    }
    if (rowBytes < (long) width * config.bytesPerPixel) {
      throw new IllegalArgumentException("rows of " + rowBytes + " bytes cannot hold " + width + " pixels");
    }
    this.width = width;
    this.height = height;
    this.rowBytes = rowBytes;
    this.config = config;
    this.hasAlpha = config != Config.RGB_565;
    this.pixels = ByteBuffer.allocateDirect(Math.multiplyExact(rowBytes, height));
  }

  /** A new bitmap, all pixels transparent black, rows without padding. */
  public static Bitmap createBitmap(int width, int height, Config config) {
    return new Bitmap(width, height, config, width * config.bytesPerPixel);
  }

  /**
   * Host only: a new bitmap whose rows are {@code rowBytes} bytes apart, more than the pixels
   * need, as the platform may allocate them.
   */
  public static Bitmap createBitmapWithRowBytes(int width, int height, Config config, int rowBytes) {
    return new Bitmap(width, height, config, rowBytes);
  }

  public int getWidth() {
    return width;
  }

  public int getHeight() {
    return height;
  }

  public int getRowBytes() {
    return rowBytes;
  }

  public int getByteCount() {
    return rowBytes * height;
  }

  public Config getConfig() {
    return config;
  }

  public boolean isPremultiplied() {
    return premultiplied && hasAlpha;
  }

  /** Whether the pixels hold premultiplied colours; only meaningful with alpha. */
  public void setPremultiplied(boolean premultiplied) {
    this.premultiplied = premultiplied;
  }

  public boolean hasAlpha() {
    return hasAlpha;
  }

  public void setHasAlpha(boolean hasAlpha) {
    this.hasAlpha = hasAlpha && config != Config.RGB_565;
  }

  /** Frees the pixels; the bitmap cannot be locked or read afterwards. */
  public void recycle() {
    pixels = null;
  }

  public boolean isRecycled() {
    return pixels == null;
  }

  /** Copies {@link #getByteCount()} bytes as they are, in this bitmap's own format. */
  public void copyPixelsFromBuffer(Buffer src) {
    ByteBuffer from = asBytes(src);
    from.limit(from.position() + getByteCount());
    livePixels().duplicate().put(from);
    src.position(src.position() + getByteCount());
  }

  /** Copies {@link #getByteCount()} bytes as they are into {@code dst}. */
  public void copyPixelsToBuffer(Buffer dst) {
    ByteBuffer to = asBytes(dst);
    ByteBuffer from = livePixels().duplicate();
    from.clear();
    to.put(from);
    dst.position(dst.position() + getByteCount());
  }

  /** Sets one ARGB_8888 pixel from a straight-alpha colour 0xAARRGGBB. */
  public void setPixel(int x, int y, int color) {
    int offset = offsetOf(x, y);
    int a = color >>> 24;
    int r = (color >> 16) & 0xff;
    int g = (color >> 8) & 0xff;
    int b = color & 0xff;
    if (!hasAlpha) {
      a = 255;
    } else if (isPremultiplied()) {
      r = premultiply(r, a);
      g = premultiply(g, a);
      b = premultiply(b, a);
    }
    ByteBuffer p = livePixels();
    p.put(offset, (byte) r).put(offset + 1, (byte) g).put(offset + 2, (byte) b).put(offset + 3, (byte) a);
  }

  /** One ARGB_8888 pixel as a straight-alpha colour 0xAARRGGBB. */
  public int getPixel(int x, int y) {
    int offset = offsetOf(x, y);
    ByteBuffer p = livePixels();
    int r = p.get(offset) & 0xff;
    int g = p.get(offset + 1) & 0xff;
    int b = p.get(offset + 2) & 0xff;
    int a = p.get(offset + 3) & 0xff;
    if (isPremultiplied() && a != 0 && a != 255) {
      r = Math.min(255, (r * 255 + a / 2) / a);
      g = Math.min(255, (g * 255 + a / 2) / a);
      b = Math.min(255, (b * 255 + a / 2) / a);
    }
    return a << 24 | r << 16 | g << 8 | b;
  }

  /** Host only: whether native code holds a lock on the pixels. */
  public boolean isLocked() {
    return lockCount > 0;
  }

  private static int premultiply(int channel, int alpha) {
    return (channel * alpha + 127) / 255;
  }

  private int offsetOf(int x, int y) {
    if (config != Config.ARGB_8888) {
      throw new IllegalStateException("only ARGB_8888 pixels can be read or set one by one");
    }
    if (x < 0 || x >= width || y < 0 || y >= height) {
      throw new IllegalArgumentException("pixel " + x + "," + y + " is outside the bitmap");
    }
    return y * rowBytes + x * 4;
  }

  private ByteBuffer livePixels() {
    if (pixels == null) throw new IllegalStateException("Can't access a recycled bitmap");
    return pixels;
  }

  private static ByteBuffer asBytes(Buffer buffer) {
    if (!(buffer instanceof ByteBuffer)) {
      throw new UnsupportedOperationException("only ByteBuffer is supported on the host");
    }
    return ((ByteBuffer) buffer).duplicate();
  }

  // Called by the host stand-in of the native bitmap library.

  private int[] nativeInfo() {
    int flags = !hasAlpha ? ALPHA_OPAQUE : premultiplied ? ALPHA_PREMUL : ALPHA_UNPREMUL;
    return new int[] {width, height, rowBytes, config.androidFormat, flags};
  }

  private ByteBuffer nativeLock() {
    if (pixels == null) return null;
    lockCount++;
    return pixels;
  }

  private boolean nativeUnlock() {
    if (lockCount == 0) return false;
    lockCount--;
    return true;
  }
}
