package android.graphics;

import com.brackwell.tessary.NativeLibrary;
import java.nio.Buffer;
import java.nio.ByteBuffer;

/**
 * Host stand-in for Android's {@code android.graphics.Bitmap}: the subset of its public API that
 * code written for Android uses to hand pixels to and from Tessary, with the same memory layout.
 * It is in the desktop jar only; on Android the platform class is used.
 *
 * <p>{@link Config#ARGB_8888} pixels are four bytes in memory, R, G, B, A, and, as on Android,
 * premultiplied by alpha unless {@link #setPremultiplied(boolean) setPremultiplied(false)} was
 * called. Rows are {@link #getRowBytes()} bytes apart. Its native side reports the alpha flags as
 * Android 11 (API 30) and later do; {@link #setAlphaFlagsReported(boolean)} makes it report 0, as
 * earlier levels do.
 *
 * <p>As on Android, pixels locked by native code stay alive until they are unlocked, even when
 * the bitmap is recycled meanwhile (on another thread): only then are they let go.
 */
public final class Bitmap {
  static {
    NativeLibrary.load();
  }

  /** Pixel formats, with the number Android's native bitmap library reports for each. */
  public enum Config {
    /** One byte of alpha per pixel. */
    ALPHA_8(8, 1),
    /** Two bytes per pixel, no alpha. */
    RGB_565(4, 2),
    /** Two bytes per pixel, four bits per channel. */
    ARGB_4444(7, 2),
    /** Four bytes per pixel, R, G, B, A in memory. */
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
  // Null once recycled.
  private ByteBuffer pixels;
  // The pixels native code has locked: kept from the first lock to the last
  // unlock, whatever recycle() does meanwhile.
  private ByteBuffer lockedPixels;
  private boolean premultiplied = true;
  private boolean hasAlpha;
  private int lockCount;
  private static volatile boolean alphaFlagsReported = true;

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

  /**
   * A new bitmap, all pixels transparent black, rows without padding.
   *
   * @param width width in pixels, 1 or more
   * @param height height in pixels, 1 or more
   * @param config the pixel format
   * @return the bitmap
   */
  public static Bitmap createBitmap(int width, int height, Config config) {
    return new Bitmap(width, height, config, width * config.bytesPerPixel);
  }

  /**
   * Host only: a new bitmap whose rows are {@code rowBytes} bytes apart, more than the pixels
   * need, as the platform may allocate them.
   *
   * @param width width in pixels, 1 or more
   * @param height height in pixels, 1 or more
   * @param config the pixel format
   * @param rowBytes bytes from one row to the next, at least what a row of pixels needs
   * @return the bitmap
   */
  public static Bitmap createBitmapWithRowBytes(int width, int height, Config config, int rowBytes) {
    return new Bitmap(width, height, config, rowBytes);
  }

  /**
   * Width in pixels.
   *
   * @return the width
   */
  public int getWidth() {
    return width;
  }

  /**
   * Height in pixels.
   *
   * @return the height
   */
  public int getHeight() {
    return height;
  }

  /**
   * Bytes from the start of one row to the start of the next.
   *
   * @return the row stride
   */
  public int getRowBytes() {
    return rowBytes;
  }

  /**
   * Bytes of all rows, padding included.
   *
   * @return {@code getRowBytes() * getHeight()}
   */
  public int getByteCount() {
    return rowBytes * height;
  }

  /**
   * The pixel format.
   *
   * @return the format
   */
  public Config getConfig() {
    return config;
  }

  /**
   * Whether the pixels hold colours premultiplied by alpha; false without alpha, as on Android.
   *
   * @return true when premultiplied
   */
  public boolean isPremultiplied() {
    return premultiplied && hasAlpha;
  }

  /**
   * Sets whether the pixels hold premultiplied colours; only meaningful with alpha.
   *
   * @param premultiplied true for premultiplied colours, Android's default
   */
  public void setPremultiplied(boolean premultiplied) {
    this.premultiplied = premultiplied;
  }

  /**
   * Whether the pixels have alpha.
   *
   * @return false for an opaque bitmap
   */
  public boolean hasAlpha() {
    return hasAlpha;
  }

  /**
   * Sets whether the pixels have alpha; an RGB_565 bitmap never has.
   *
   * @param hasAlpha false to declare every pixel opaque
   */
  public void setHasAlpha(boolean hasAlpha) {
    this.hasAlpha = hasAlpha && config != Config.RGB_565;
  }

  /**
   * Frees the pixels; the bitmap cannot be locked or read afterwards. Pixels that native code has
   * locked are freed once it unlocks them.
   */
  public synchronized void recycle() {
    pixels = null;
  }

  /**
   * Whether {@link #recycle()} was called.
   *
   * @return true once recycled
   */
  public synchronized boolean isRecycled() {
    return pixels == null;
  }

  /**
   * Copies {@link #getByteCount()} bytes as they are, in this bitmap's own format.
   *
   * @param src a byte buffer, read from its position on, which advances
   */
  public void copyPixelsFromBuffer(Buffer src) {
    ByteBuffer from = asBytes(src);
    from.limit(from.position() + getByteCount());
    livePixels().duplicate().put(from);
    src.position(src.position() + getByteCount());
  }

  /**
   * Copies {@link #getByteCount()} bytes as they are into {@code dst}.
   *
   * @param dst a byte buffer, written from its position on, which advances
   */
  public void copyPixelsToBuffer(Buffer dst) {
    ByteBuffer to = asBytes(dst);
    ByteBuffer from = livePixels().duplicate();
    from.clear();
    to.put(from);
    dst.position(dst.position() + getByteCount());
  }

  /**
   * Sets one ARGB_8888 pixel from a straight-alpha colour.
   *
   * @param x column
   * @param y row
   * @param color 0xAARRGGBB, not premultiplied
   */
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

  /**
   * One ARGB_8888 pixel as a straight-alpha colour.
   *
   * @param x column
   * @param y row
   * @return 0xAARRGGBB, not premultiplied
   */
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

  /**
   * Host only: whether native code holds a lock on the pixels.
   *
   * @return true while locked
   */
  public synchronized boolean isLocked() {
    return lockCount > 0;
  }

  /**
   * Host only: whether the native side reports the alpha flags, as Android does from API 30 on,
   * or 0 (premultiplied) whatever the bitmap holds, as earlier levels do.
   *
   * @param reported false to behave like Android before API 30, for every bitmap
   */
  public static void setAlphaFlagsReported(boolean reported) {
    alphaFlagsReported = reported;
    nativeSetApiLevel(reported ? 30 : 29);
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

  private synchronized ByteBuffer livePixels() {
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

  private synchronized int[] nativeInfo() {
    int flags =
        !alphaFlagsReported ? ALPHA_PREMUL
            : !hasAlpha ? ALPHA_OPAQUE
            : premultiplied ? ALPHA_PREMUL
            : ALPHA_UNPREMUL;
    return new int[] {width, height, rowBytes, config.androidFormat, flags};
  }

  private synchronized ByteBuffer nativeLock() {
    if (pixels == null) return null;
    if (lockCount++ == 0) lockedPixels = pixels;
    return lockedPixels;
  }

  private synchronized boolean nativeUnlock() {
    if (lockCount == 0) return false;
    if (--lockCount == 0) lockedPixels = null;
    return true;
  }

  private static native void nativeSetApiLevel(int level);
}
