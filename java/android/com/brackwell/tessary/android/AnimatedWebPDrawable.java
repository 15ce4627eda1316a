package com.brackwell.tessary.android;

import android.graphics.Bitmap;
import android.graphics.Canvas;
import android.graphics.ColorFilter;
import android.graphics.Paint;
import android.graphics.PixelFormat;
import android.graphics.Rect;
import android.graphics.drawable.Animatable2;
import android.graphics.drawable.Drawable;
import android.os.Handler;
import android.os.Looper;
import android.os.SystemClock;
import com.brackwell.tessary.ImageRefusedException;
import com.brackwell.tessary.RetainedFrame;
import com.brackwell.tessary.play.AnimationPlayer;
import com.brackwell.tessary.play.PlayerClock;
import com.brackwell.tessary.play.FrameSurfaces;
import com.brackwell.tessary.play.PlayerHost;
import com.brackwell.tessary.play.PlayerListener;
import java.io.ByteArrayOutputStream;
import java.io.File;
import java.io.FileInputStream;
import java.io.IOException;
import java.io.InputStream;
import java.util.ArrayList;
import java.util.List;

/**
 * A WebP image as a {@code Drawable} that plays itself, like {@code AnimatedImageDrawable} (API 28)
 * on every level from 23: frames are decoded off the UI thread at the drawable's bounds (a target
 * size no larger than the image), the next one while the current one shows, and scheduled with
 * {@link #scheduleSelf}. It does no work while invisible ({@link #setVisible}) or without a
 * callback (a view that let it go). A thin adapter of {@link AnimationPlayer}, whose tests cover
 * its timing.
 *
 * <p>Threads: made on any thread, used on the UI thread, as every drawable. Memory: the encoded
 * bytes (not copied), one decoder at the size drawn and two bitmaps of that size.
 */
public final class AnimatedWebPDrawable extends Drawable implements Animatable2 {
  /** {@link #setRepeatCount}: repeat for ever. */
  public static final int REPEAT_INFINITE = -1;

  private final AnimationPlayer<Bitmap> player;
  private final Handler uiThread = new Handler(Looper.getMainLooper());
  private final Paint paint = new Paint(Paint.FILTER_BITMAP_FLAG);
  private final List<AnimationCallback> callbacks = new ArrayList<>();
  private final Runnable wake =
      new Runnable() {
        @Override
        public void run() {
          update();
        }
      };
  private Bitmap shown;

  /**
   * A drawable of the image, showing its first frame, not yet running ({@link #start()}).
   *
   * @param image the encoded WebP image, kept (not copied)
   * @throws ImageRefusedException when the bytes are not an image that Tessary decodes
   */
  public AnimatedWebPDrawable(byte[] image) throws ImageRefusedException {
    player = AnimationPlayer.builder(image, new Bitmaps(), new Host()).build();
    player.addListener(
        new PlayerListener() {
          @Override
          public void started() {
            for (AnimationCallback callback : new ArrayList<>(callbacks)) {
              callback.onAnimationStart(AnimatedWebPDrawable.this);
            }
          }

          @Override
          public void ended() {
            for (AnimationCallback callback : new ArrayList<>(callbacks)) {
              callback.onAnimationEnd(AnimatedWebPDrawable.this);
            }
          }
        });
  }

  /**
   * A drawable of a WebP file.
   *
   * @param file the file, read whole
   * @return the drawable
   * @throws IOException when the file cannot be read, or is not an image Tessary decodes ({@link
   *     ImageRefusedException})
   */
  public static AnimatedWebPDrawable fromFile(File file) throws IOException {
    try (InputStream in = new FileInputStream(file)) {
      return fromStream(in);
    }
  }

  /**
   * A drawable of a WebP image read from a stream to its end; the stream is left open.
   *
   * @param in the stream
   * @return the drawable
   * @throws IOException when the stream fails, or holds no image Tessary decodes ({@link
   *     ImageRefusedException})
   */
  public static AnimatedWebPDrawable fromStream(InputStream in) throws IOException {
    ByteArrayOutputStream bytes = new ByteArrayOutputStream();
    byte[] chunk = new byte[64 * 1024];
    for (int read; (read = in.read(chunk)) >= 0; ) bytes.write(chunk, 0, read);
    return new AnimatedWebPDrawable(bytes.toByteArray());
  }

  /**
   * The player, for seeks, speed and listeners beyond {@link Animatable2}.
   *
   * @return the drawable's player
   */
  public AnimationPlayer<Bitmap> player() {
    return player;
  }

  /**
   * How many times the animation repeats after its first pass, as {@code
   * AnimatedImageDrawable.setRepeatCount}: {@link #REPEAT_INFINITE} for ever; the image's own loop
   * count until set.
   *
   * @param repeatCount 0 or more, or {@link #REPEAT_INFINITE}
   * @throws IllegalArgumentException when under {@link #REPEAT_INFINITE}
   */
  public void setRepeatCount(int repeatCount) {
    if (repeatCount < REPEAT_INFINITE) throw new IllegalArgumentException("repeat count " + repeatCount);
    player.setPasses(repeatCount == REPEAT_INFINITE ? 0 : repeatCount + 1);
  }

  @Override
  public void draw(Canvas canvas) {
    if (shown != null) canvas.drawBitmap(shown, null, getBounds(), paint);
  }

  @Override
  protected void onBoundsChange(Rect bounds) {
    int width = Math.min(bounds.width(), player.canvasWidth());
    int height = Math.min(bounds.height(), player.canvasHeight());
    if (width > 0 && height > 0) {
      player.setSize(width, height);
      // The frame due (the first, before start) is decoded once there is a
      // size to decode it at, as a drawable shows its picture unstarted.
      update();
    }
  }

  @Override
  public int getIntrinsicWidth() {
    return player.canvasWidth();
  }

  @Override
  public int getIntrinsicHeight() {
    return player.canvasHeight();
  }

  @Override
  public void setAlpha(int alpha) {
    paint.setAlpha(alpha);
    invalidateSelf();
  }

  @Override
  public int getAlpha() {
    return paint.getAlpha();
  }

  @Override
  public void setColorFilter(ColorFilter filter) {
    paint.setColorFilter(filter);
    invalidateSelf();
  }

  @Override
  public int getOpacity() {
    return PixelFormat.TRANSLUCENT;
  }

  @Override
  public boolean setVisible(boolean visible, boolean restart) {
    boolean changed = super.setVisible(visible, restart);
    if (visible && restart && player.isRunning()) player.seekToTime(0);
    player.setVisible(visible);
    if (!visible) unscheduleSelf(wake);
    return changed;
  }

  @Override
  public void start() {
    player.start();
  }

  @Override
  public void stop() {
    player.stop();
    unscheduleSelf(wake);
  }

  @Override
  public boolean isRunning() {
    return player.isRunning();
  }

  @Override
  public void registerAnimationCallback(AnimationCallback callback) {
    if (callback != null && !callbacks.contains(callback)) callbacks.add(callback);
  }

  @Override
  public boolean unregisterAnimationCallback(AnimationCallback callback) {
    return callbacks.remove(callback);
  }

  @Override
  public void clearAnimationCallbacks() {
    callbacks.clear();
  }

  private void update() {
    // A drawable without a callback is no longer in a view: nothing to draw.
    player.setVisible(isVisible() && getCallback() != null);
    player.update();
  }

  /** Bitmaps that the decoder writes into, premultiplied as Android draws them. */
  private static final class Bitmaps implements FrameSurfaces<Bitmap> {
    @Override
    public Bitmap create(int width, int height) {
      return Bitmap.createBitmap(width, height, Bitmap.Config.ARGB_8888);
    }

    @Override
    public RetainedFrame destinationOf(Bitmap bitmap) {
      return RetainedFrame.of(bitmap);
    }
  }

  /** The drawable's view, on the UI thread; the player's clock is the system's monotonic one. */
  private final class Host implements PlayerHost<Bitmap> {
    @Override
    public void show(Bitmap bitmap, int x, int y, int width, int height) {
      shown = bitmap;
      if (width > 0 && height > 0) invalidateSelf();
    }

    @Override
    public void wakeAt(long nanoTime) {
      unscheduleSelf(wake);
      scheduleSelf(wake, SystemClock.uptimeMillis() + PlayerClock.millisUntil(nanoTime));
    }

    @Override
    public void post(Runnable task) {
      uiThread.post(task);
    }
  }
}
