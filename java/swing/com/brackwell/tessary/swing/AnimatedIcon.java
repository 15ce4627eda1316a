package com.brackwell.tessary.swing;

import com.brackwell.tessary.ImageRefusedException;
import com.brackwell.tessary.Tessary;
import com.brackwell.tessary.play.AnimationPlayer;
import com.brackwell.tessary.play.PlayerClock;
import com.brackwell.tessary.play.PlayerHost;
import java.awt.Component;
import java.awt.Graphics;
import java.awt.Point;
import java.awt.image.BufferedImage;
import java.awt.image.DataBufferInt;
import java.util.Map;
import java.util.WeakHashMap;
import javax.swing.Icon;
import javax.swing.SwingUtilities;
import javax.swing.Timer;

/**
 * A WebP image as a Swing {@link Icon} that plays itself in any {@code JLabel}, button, menu or
 * cell, as {@code ImageIcon} plays a GIF: it starts when first painted, repaints the components
 * that paint it at each frame's time (only the rectangle that changed), and decodes nothing while
 * none of them is showing. Frames are decoded off the event thread, the next one while the current
 * one shows ({@link AnimationPlayer}).
 *
 * <pre>{@code
 * JLabel label = new JLabel(AnimatedIcon.of(Files.readAllBytes(path)));
 * }</pre>
 *
 * <p>Threads: made on any thread; painted and controlled ({@link #player()}) on the event dispatch
 * thread, as every Swing object. Memory: the encoded bytes (not copied), one decoder at the icon's
 * size and two pictures of that size; {@link #close()} gives the decoder back at once, otherwise
 * the garbage collector does when the icon is dropped.
 */
public final class AnimatedIcon implements Icon, AutoCloseable {
  private final byte[] image;
  private final AnimationPlayer<BufferedImage> player;
  private final Timer timer;
  // Where each component painted the icon last: repaints go there.
  private final Map<Component, Point> painters = new WeakHashMap<>();
  private BufferedImage shown;
  private boolean started;

  private AnimatedIcon(byte[] image, int width, int height) throws ImageRefusedException {
    this.image = image;
    timer = new Timer(0, tick -> update());
    timer.setRepeats(false);
    player = AnimationPlayer.builder(image, new ImageSurfaces(), new Host()).build();
    if (width > 0) player.setSize(width, height);
  }

  /**
   * An icon of the image at its own size.
   *
   * @param image the encoded WebP image, kept (not copied) while the icon lives
   * @return the icon, not yet playing: it starts when first painted
   * @throws ImageRefusedException when the bytes are not an image that Tessary decodes
   */
  public static AnimatedIcon of(byte[] image) throws ImageRefusedException {
    return new AnimatedIcon(image, 0, 0);
  }

  /**
   * An icon of the image at a smaller size, decoded at that size.
   *
   * @param image the encoded WebP image, kept (not copied) while the icon lives
   * @param width the icon's width, 1 to the image's
   * @param height the icon's height, 1 to the image's
   * @return the icon, not yet playing: it starts when first painted
   * @throws ImageRefusedException when the bytes are not an image that Tessary decodes
   * @throws IllegalArgumentException when the size is outside the image's
   */
  public static AnimatedIcon of(byte[] image, int width, int height) throws ImageRefusedException {
    if (width < 1 || height < 1) throw new IllegalArgumentException("an icon of " + width + " x " + height);
    return new AnimatedIcon(image, width, height);
  }

  /**
   * The player, for its controls (pause, seek, passes, speed) and listeners; on the event thread.
   *
   * @return the icon's player
   */
  public AnimationPlayer<BufferedImage> player() {
    return player;
  }

  /**
   * A copy of the picture shown now, for code that wants a still image: the first frame before play
   * has shown one, decoded on the calling thread then.
   *
   * @return a new {@code TYPE_INT_ARGB} image of the icon's size
   */
  public BufferedImage currentImage() {
    BufferedImage copy = new BufferedImage(getIconWidth(), getIconHeight(), BufferedImage.TYPE_INT_ARGB);
    if (shown != null) {
      copy.getGraphics().drawImage(shown, 0, 0, null);
      return copy;
    }
    try (Tessary decoder = Tessary.open(image)) {
      if (copy.getWidth() != player.canvasWidth() || copy.getHeight() != player.canvasHeight()) {
        decoder.setTargetSize(copy.getWidth(), copy.getHeight(), null);
      }
      decoder.nextFrame(((DataBufferInt) copy.getRaster().getDataBuffer()).getData(), 0, copy.getWidth());
    } catch (ImageRefusedException cannotHappen) {
      // The player opened the same bytes.
      throw new IllegalStateException(cannotHappen);
    }
    return copy;
  }

  @Override
  public int getIconWidth() {
    return player.width();
  }

  @Override
  public int getIconHeight() {
    return player.height();
  }

  @Override
  public void paintIcon(Component component, Graphics graphics, int x, int y) {
    if (component != null) painters.put(component, new Point(x, y));
    player.setVisible(true);
    if (!started) {
      started = true;
      player.start();
    }
    if (shown != null) graphics.drawImage(shown, x, y, null);
  }

  /** Stops play for good and gives the decoder back. */
  @Override
  public void close() {
    timer.stop();
    player.close();
  }

  private void update() {
    painters.keySet().removeIf(component -> !component.isShowing());
    if (painters.isEmpty()) {
      // Nobody shows it: no decoding until it is painted again.
      player.setVisible(false);
      return;
    }
    player.update();
  }

  /** The components that paint the icon, on the event thread. */
  private final class Host implements PlayerHost<BufferedImage> {
    @Override
    public void show(BufferedImage picture, int x, int y, int width, int height) {
      boolean resized = shown == null || shown.getWidth() != picture.getWidth() || shown.getHeight() != picture.getHeight();
      shown = picture;
      if (width == 0 || height == 0) return;
      painters.forEach(
          (component, at) -> {
            if (resized) {
              component.repaint(at.x, at.y, picture.getWidth(), picture.getHeight());
            } else {
              component.repaint(at.x + x, at.y + y, width, height);
            }
          });
    }

    @Override
    public void wakeAt(long nanoTime) {
      timer.setInitialDelay((int) Math.min(Integer.MAX_VALUE, PlayerClock.millisUntil(nanoTime)));
      timer.restart();
    }

    @Override
    public void post(Runnable task) {
      SwingUtilities.invokeLater(task);
    }
  }
}
