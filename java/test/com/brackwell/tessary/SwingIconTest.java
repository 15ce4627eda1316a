package com.brackwell.tessary;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.brackwell.tessary.play.PlayerListener;
import com.brackwell.tessary.swing.AnimatedIcon;
import java.awt.Point;
import java.awt.Rectangle;
import java.awt.Robot;
import java.awt.image.BufferedImage;
import java.nio.ByteBuffer;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.atomic.AtomicInteger;
import java.util.concurrent.atomic.AtomicReference;
import javax.swing.JFrame;
import javax.swing.JLabel;
import javax.swing.JPanel;
import javax.swing.SwingUtilities;
import org.junit.jupiter.api.Test;

/**
 * The animated icon in a real window on an X server without a screen: what the screen shows, read
 * back by {@link Robot}, is the frame that the schedule has shown, frame after frame; an icon that
 * no component shows stops decoding.
 */
class SwingIconTest {
  private static final int SIDE = 48;
  private static final int FRAME_MS = 300;

  /** An opaque animation of frames that differ in every pixel, so that the screen tells them apart. */
  static byte[] opaqueAnimation(int frames) throws Exception {
    EncodeOptions options = EncodeOptions.builder().lossless(true).loopCount(0).build();
    try (AnimationEncoder encoder = new AnimationEncoder(SIDE, SIDE, options)) {
      for (int f = 0; f < frames; f++) {
        ByteBuffer rgba = ByteBuffer.allocateDirect(SIDE * SIDE * 4);
        for (int p = 0; p < SIDE * SIDE; p++) {
          int x = p % SIDE;
          int y = p / SIDE;
          rgba.put((byte) (40 + f * 60)).put((byte) (x * 5)).put((byte) (y * 5 + (x < SIDE / 2 ? f * 20 : 0))).put((byte) 255);
        }
        rgba.flip();
        encoder.addFrame(rgba, FRAME_MS);
      }
      return encoder.finishToBytes();
    }
  }

  static int[] screen(Robot robot, Rectangle area) {
    BufferedImage capture = robot.createScreenCapture(area);
    int[] argb = capture.getRGB(0, 0, area.width, area.height, null, 0, area.width);
    for (int i = 0; i < argb.length; i++) argb[i] |= 0xFF000000;
    return argb;
  }

  static <T> T onEventThread(java.util.concurrent.Callable<T> task) throws Exception {
    AtomicReference<T> result = new AtomicReference<>();
    AtomicReference<Exception> failure = new AtomicReference<>();
    SwingUtilities.invokeAndWait(() -> {
      try {
        result.set(task.call());
      } catch (Exception e) {
        failure.set(e);
      }
    });
    if (failure.get() != null) throw failure.get();
    return result.get();
  }

  /**
   * The index of the frame shown, once every repaint that its showing asked for has been painted
   * and sent to the X server: the second trip through the event queue comes after the paint that
   * the first may have found queued.
   */
  static int paintedIndex(AtomicInteger shownIndex) throws Exception {
    onEventThread(() -> null);
    return onEventThread(() -> {
      java.awt.Toolkit.getDefaultToolkit().sync();
      return shownIndex.get();
    });
  }

  @Test
  void theWindowShowsTheFrameThatTheScheduleShowsAndHiddenIconsStopDecoding() throws Exception {
    byte[] image = opaqueAnimation(3);
    List<int[]> frames = PlayerTest.framesOf(image, SIDE, SIDE);
    AnimatedIcon icon = AnimatedIcon.of(image);
    AtomicInteger shownIndex = new AtomicInteger(-1);
    AtomicInteger shows = new AtomicInteger();
    JFrame window = onEventThread(() -> {
      icon.player().addListener(new PlayerListener() {
        @Override
        public void frameShown(int index, long pass) {
          shownIndex.set(index);
          shows.incrementAndGet();
        }
      });
      JFrame frame = new JFrame("AnimatedIcon");
      JPanel panel = new JPanel(null);
      JLabel label = new JLabel(icon);
      label.setName("icon");
      label.setBounds(10, 10, SIDE, SIDE);
      panel.add(label);
      frame.setContentPane(panel);
      frame.setSize(200, 200);
      frame.setLocation(30, 30);
      frame.setVisible(true);
      return frame;
    });
    Robot robot = new Robot();
    robot.waitForIdle();
    JLabel label = (JLabel) ((JPanel) window.getContentPane()).getComponent(0);
    List<Integer> seen = new ArrayList<>();
    long until = System.nanoTime() + 3_000_000_000L;
    while (System.nanoTime() < until) {
      Rectangle area = onEventThread(() -> {
        Point at = label.getLocationOnScreen();
        return new Rectangle(at.x, at.y, SIDE, SIDE);
      });
      int before = paintedIndex(shownIndex);
      int[] pixels = screen(robot, area);
      int after = paintedIndex(shownIndex);
      // A capture taken while the frame changed may show either.
      if (before != after || before < 0) continue;
      int index = before;
      int[] expected = frames.get(index);
      assertArrayEquals(expected, pixels, "frame " + index + " on the screen");
      if (seen.isEmpty() || seen.get(seen.size() - 1) != index) seen.add(index);
      Thread.sleep(40);
    }
    assertTrue(seen.size() >= 5, "frames seen on the screen in turn: " + seen);
    for (int i = 1; i < seen.size(); i++) assertEquals((seen.get(i - 1) + 1) % 3, seen.get(i), "order " + seen);

    // Taken off the screen, the icon decodes nothing more after the frame
    // that finds it unseen.
    onEventThread(() -> {
      window.getContentPane().remove(label);
      window.repaint();
      return null;
    });
    Thread.sleep(3 * FRAME_MS);
    int showsHidden = shows.get();
    Thread.sleep(4 * FRAME_MS);
    assertEquals(showsHidden, shows.get(), "an icon that nothing shows plays on");
    BufferedImage still = onEventThread(icon::currentImage);
    assertEquals(SIDE, still.getWidth());
    onEventThread(() -> {
      icon.close();
      window.dispose();
      return null;
    });
  }
}
