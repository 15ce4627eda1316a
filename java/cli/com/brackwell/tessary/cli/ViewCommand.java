package com.brackwell.tessary.cli;

import com.brackwell.tessary.ImageRefusedException;
import com.brackwell.tessary.RetainedFrame;
import com.brackwell.tessary.Tessary;
import com.brackwell.tessary.WebPInfo;
import com.brackwell.tessary.play.AnimationPlayer;
import com.brackwell.tessary.play.PlayerHost;
import com.brackwell.tessary.play.PlayerListener;
import com.brackwell.tessary.swing.AnimatedIcon;
import com.brackwell.tessary.swing.ImageSurfaces;
import java.awt.GraphicsEnvironment;
import java.awt.event.KeyAdapter;
import java.awt.event.KeyEvent;
import java.awt.event.WindowAdapter;
import java.awt.event.WindowEvent;
import java.awt.image.BufferedImage;
import java.nio.file.Path;
import java.util.ArrayDeque;
import java.util.concurrent.Callable;
import java.util.concurrent.CountDownLatch;
import javax.swing.JFrame;
import javax.swing.JLabel;
import javax.swing.SwingUtilities;
import picocli.CommandLine.Command;
import picocli.CommandLine.Option;
import picocli.CommandLine.Parameters;
import picocli.CommandLine.ParentCommand;

@Command(
    name = "view",
    customSynopsis = "tessary " + ViewCommand.SYNOPSIS,
    description = {
      "a window that plays the image: space pauses, the arrows step a",
      "frame back or on, i shows the frame and the image in the title, q",
      "quits; --size WxH plays at a smaller size; --screenshot OUT.png",
      "--at MS writes the picture the window shows at MS ms of play, and",
      "opens no window"
    })
final class ViewCommand implements Callable<Integer> {
  static final String SYNOPSIS = "view IMAGE.webp [--size WxH] [--screenshot OUT.png --at MS]";

  @ParentCommand TessaryCli cli;

  @Parameters(paramLabel = "IMAGE.webp", description = "the WebP image")
  Path image;

  @Option(names = "--size", paramLabel = "WxH", converter = FrameSize.Converter.class,
      description = "play at this size, no larger than the image")
  FrameSize size;

  @Option(names = "--screenshot", paramLabel = "OUT.png", description = "write the picture shown at --at")
  Path screenshot;

  @Option(names = "--at", paramLabel = "MS", converter = PlayTime.class,
      description = "milliseconds of play, from the start of the first pass")
  Integer atMs;

  /** --at: milliseconds, 0 or more. */
  static final class PlayTime extends WholeNumber {
    PlayTime() {
      super("--at", 0, Integer.MAX_VALUE);
    }
  }

  @Override
  public Integer call() throws CliError, InterruptedException {
    if ((screenshot == null) != (atMs == null)) throw CliError.usage("--screenshot and --at go together");
    byte[] bytes = ImageFiles.read(image, cli.in);
    if (screenshot != null) {
      // The samples the window shows, with the profile that says what they mean, as decode writes them.
      ImageFiles.writePng(pictureAt(bytes, atMs), screenshot, iccProfile(bytes));
      return 0;
    }
    if (GraphicsEnvironment.isHeadless()) {
      throw CliError.failure("no display to open a window on (set DISPLAY; the JDK's X11 toolkit is in"
          + " Debian's openjdk-17-jre); --screenshot OUT.png --at MS writes a picture without one");
    }
    AnimatedIcon icon = iconOf(bytes);
    CountDownLatch closed = new CountDownLatch(1);
    SwingUtilities.invokeLater(() -> openWindow(icon, closed));
    closed.await();
    return 0;
  }

  private AnimatedIcon iconOf(byte[] bytes) throws CliError {
    try {
      return size == null ? AnimatedIcon.of(bytes) : AnimatedIcon.of(bytes, size.width(), size.height());
    } catch (ImageRefusedException e) {
      throw CliError.failure(image + ": " + ImageFiles.reason(e));
    } catch (IllegalArgumentException refused) {
      throw CliError.usage(image + ": " + refused.getMessage());
    }
  }

  /**
   * What the window shows at {@code playMs} of play: the player itself, on a clock that stands
   * still at that time, its decoding run here.
   */
  private BufferedImage pictureAt(byte[] bytes, long playMs) throws CliError {
    long[] now = {0};
    ArrayDeque<Runnable> tasks = new ArrayDeque<>();
    BufferedImage[] shown = new BufferedImage[1];
    PlayerHost<BufferedImage> host =
        new PlayerHost<>() {
          @Override
          public void show(BufferedImage picture, int x, int y, int width, int height) {
            shown[0] = picture;
          }

          @Override
          public void wakeAt(long nanoTime) {}

          @Override
          public void post(Runnable task) {
            tasks.add(task);
          }
        };
    int[] shownIndex = {0};
    try (AnimationPlayer<BufferedImage> player =
        AnimationPlayer.builder(bytes, new ImageSurfaces(), host).executor(tasks::add).clock(() -> now[0]).build()) {
      player.addListener(
          new PlayerListener() {
            @Override
            public void frameShown(int index, long pass) {
              shownIndex[0] = index;
            }
          });
      if (size != null) player.setSize(size.width(), size.height());
      player.start();
      now[0] = playMs * 1_000_000L;
      player.update();
      while (!tasks.isEmpty()) tasks.poll().run();
      if (player.failure() != null) throw CliError.failure(image + ": " + player.failure().getMessage());
      requireWholeUpTo(bytes, shownIndex[0]);
      return shown[0];
    } catch (ImageRefusedException e) {
      throw CliError.failure(image + ": " + ImageFiles.reason(e));
    } catch (IllegalArgumentException refused) {
      throw CliError.usage(image + ": " + refused.getMessage());
    }
  }

  /** Fails when a frame that the picture of frame {@code index} is composed of is damaged. */
  private void requireWholeUpTo(byte[] bytes, int index) throws CliError {
    try (Tessary frames = ImageFiles.open(image, bytes)) {
      WebPInfo info = frames.info();
      RetainedFrame pixels = RetainedFrame.of(new int[info.canvasWidth * info.canvasHeight], 0, info.canvasWidth);
      for (int i = 0; i <= index; i++) {
        frames.nextFrameInto(pixels);
        ImageFiles.requireWhole(frames, image, i + 1, info.frameCount);
      }
    }
  }

  private byte[] iccProfile(byte[] bytes) throws CliError {
    try (Tessary file = ImageFiles.open(image, bytes)) {
      return file.iccProfile();
    }
  }

  /** The window, on the event thread; {@code closed} opens when it goes. */
  private void openWindow(AnimatedIcon icon, CountDownLatch closed) {
    JFrame window = new JFrame(image.getFileName() + " - tessary");
    JLabel view = new JLabel(icon);
    window.add(view);
    window.pack();
    window.setLocationByPlatform(true);
    window.setDefaultCloseOperation(JFrame.DISPOSE_ON_CLOSE);
    AnimationPlayer<BufferedImage> player = icon.player();
    int[] shownIndex = {0};
    player.addListener(
        new PlayerListener() {
          @Override
          public void frameShown(int index, long pass) {
            shownIndex[0] = index;
          }
        });
    window.addKeyListener(
        new KeyAdapter() {
          @Override
          public void keyPressed(KeyEvent key) {
            int frames = player.frameCount();
            switch (key.getKeyCode()) {
              case KeyEvent.VK_SPACE -> {
                if (player.isRunning()) player.pause();
                else player.start();
              }
              case KeyEvent.VK_RIGHT, KeyEvent.VK_LEFT -> {
                player.pause();
                int step = key.getKeyCode() == KeyEvent.VK_RIGHT ? 1 : frames - 1;
                player.seekToFrame((shownIndex[0] + step) % frames);
              }
              case KeyEvent.VK_I -> window.setTitle(String.format("%s - %d x %d, frame %d of %d%s - tessary",
                  image.getFileName(), player.canvasWidth(), player.canvasHeight(), shownIndex[0] + 1, frames,
                  player.isRunning() ? "" : ", paused"));
              case KeyEvent.VK_Q, KeyEvent.VK_ESCAPE -> window.dispose();
              default -> {}
            }
          }
        });
    window.addWindowListener(
        new WindowAdapter() {
          @Override
          public void windowClosed(WindowEvent event) {
            icon.close();
            closed.countDown();
          }
        });
    window.setVisible(true);
  }
}
