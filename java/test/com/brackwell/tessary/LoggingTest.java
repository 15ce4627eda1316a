package com.brackwell.tessary;

import static org.junit.jupiter.api.Assertions.assertEquals;

import android.graphics.Bitmap;
import com.brackwell.tessary.host.HostLog;
import java.nio.ByteBuffer;
import java.util.ArrayList;
import java.util.List;
import java.util.logging.Handler;
import java.util.logging.Level;
import java.util.logging.LogRecord;
import java.util.logging.Logger;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;

/**
 * Records routed to {@link System.Logger}, here backed by java.util.logging as on a plain JDK:
 * one logger per tag, Android priorities mapped to levels.
 */
class LoggingTest {
  /** What reached the java.util.logging loggers, as "logger level text". */
  private final List<String> published = new ArrayList<>();

  private final Handler collect =
      new Handler() {
        @Override
        public void publish(LogRecord record) {
          synchronized (published) {
            published.add(record.getLoggerName() + " " + record.getLevel() + " " + record.getMessage());
          }
        }

        @Override
        public void flush() {}

        @Override
        public void close() {}
      };

  private final List<Logger> loggers = List.of(Logger.getLogger("WebPInternal"), Logger.getLogger("Tessary"));

  @BeforeEach
  void route() {
    for (Logger logger : loggers) {
      logger.setLevel(Level.ALL);
      logger.setUseParentHandlers(false);
      logger.addHandler(collect);
    }
    HostLog.setSink(HostLog.Sink.SYSTEM_LOGGER);
  }

  @AfterEach
  void unroute() {
    HostLog.setSink(HostLog.Sink.STDERR);
    for (Logger logger : loggers) logger.removeHandler(collect);
  }

  /** Each message arrives whole, however many pieces wrote it, without its closing line feed. */
  @Test
  void messagesArriveWholeUnderTheirTagAtTheirLevel() {
    try (Tessary decoder = new Tessary()) {
      WebPInfo info = new WebPInfo();
      decoder.initialize(Fixtures.animation(1), info);
      ByteBuffer frame = Tessary.allocateFrameBuffer(info);
      while (decoder.hasNextFrame()) decoder.nextFrame(frame, info);
    }
    Tessary.encodeRGBA(Bitmap.createBitmap(4, 4, Bitmap.Config.ARGB_8888), "/nowhere/x.webp", Float.NaN);
    assertEquals(
        List.of(
            "WebPInternal FINE animation webp",
            "WebPInternal WARNING animation stop loop 1 frame count 4",
            "Tessary SEVERE encode error"),
        published);
  }

  @Test
  void aLoggerThatThrowsDoesNotBreakTheCall() {
    Handler throwing =
        new Handler() {
          @Override
          public void publish(LogRecord record) {
            throw new IllegalStateException("a broken handler");
          }

          @Override
          public void flush() {}

          @Override
          public void close() {}
        };
    loggers.get(0).addHandler(throwing);
    try (Tessary decoder = new Tessary()) {
      WebPInfo info = new WebPInfo();
      decoder.initialize(Fixtures.still(), info);
      assertEquals(Fixtures.STILL_WIDTH, info.canvasWidth);
    } finally {
      loggers.get(0).removeHandler(throwing);
    }
  }

  /**
   * On stderr, a program that never names the log sees nothing of a run that goes well, nor of
   * failures it receives as exceptions; the level property shows more.
   */
  @Test
  void stderrIsQuietUnlessAsked() throws Exception {
    java.nio.file.Path endless = Fixtures.dir().resolve("anim-loop0.webp");
    assertEquals("", QuietChild.stderrOf(endless));
    assertEquals("", QuietChild.stderrOf(Fixtures.dir().resolve("still.webp")));
    String debug = QuietChild.stderrOf(endless, "-D" + HostLog.LEVEL_PROPERTY + "=debug");
    org.junit.jupiter.api.Assertions.assertTrue(debug.startsWith("D/WebPInternal: animation webp\n"), debug);
    // One pass of a single-pass animation ends it: an ordinary event, a warning that stderr shows
    // only when asked for warnings.
    java.nio.file.Path once = Fixtures.dir().resolve("anim-loop1.webp");
    assertEquals("", QuietChild.stderrOf(once));
    assertEquals("W/WebPInternal: animation stop loop 1 frame count 4\n",
        QuietChild.stderrOf(once, "-D" + HostLog.LEVEL_PROPERTY + "=warn"));
  }
}
