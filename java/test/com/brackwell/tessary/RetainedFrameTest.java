package com.brackwell.tessary;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import android.graphics.Bitmap;
import java.io.IOException;
import java.nio.ByteBuffer;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.function.Function;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.ExtendWith;

/**
 * Frames into destinations that keep their pixels: after every delivery a destination holds what
 * a full delivery gives, on every kind of destination, single and double buffered, through
 * seeks, loops, target sizes, other decoders and the caller's own changes.
 */
@ExtendWith(CapturedLog.class)
class RetainedFrameTest {
  private static final int WIDTH = 40;
  private static final int HEIGHT = 30;

  /** An animation whose frames change a corner, from libwebp's animation encoder. */
  static byte[] cornerAnimation() throws IOException {
    try (AnimationEncoder encoder = new AnimationEncoder(WIDTH, HEIGHT, EncodeOptions.builder().lossless(true).build())) {
      for (int frame = 0; frame < 6; frame++) {
        ByteBuffer rgba = ByteBuffer.allocateDirect(WIDTH * HEIGHT * 4);
        for (int y = 0; y < HEIGHT; y++) {
          for (int x = 0; x < WIDTH; x++) {
            boolean corner = x >= 30 && y >= 22;
            int shade = corner ? frame * 40 : (x * 5 + y * 3) & 0xff;
            rgba.put((byte) shade).put((byte) (255 - shade)).put((byte) (corner ? 90 : x)).put((byte) (corner ? 200 : 255));
          }
        }
        encoder.addFrame(rgba.flip(), 50);
      }
      return encoder.finishToBytes();
    }
  }

  /** The animations to play: corner changes, disposal and blending from GIFs, the fixtures. */
  static List<byte[]> animations() throws IOException {
    EncodeOptions lossless = EncodeOptions.builder().lossless(true).build();
    return List.of(
        cornerAnimation(),
        GifConverter.toWebP(Fixtures.bytes("gif-dispose-background.gif"), lossless, false),
        GifConverter.toWebP(Fixtures.bytes("gif-restore-previous.gif"), lossless, false),
        GifConverter.toWebP(Fixtures.bytes("gif-small-frames.gif"), lossless, false),
        Fixtures.animation(0),
        Fixtures.bytes("translucent.webp"));
  }

  /** A kind of destination: how to make one, read it as RGBA, and ask the full road for the same. */
  interface Kind {
    RetainedFrame make(int width, int height);

    byte[] pixels(RetainedFrame frame);

    byte[] full(Tessary decoder, int width, int height);
  }

  static final class Buffers implements Kind {
    final List<ByteBuffer> made = new ArrayList<>();

    @Override
    public RetainedFrame make(int width, int height) {
      ByteBuffer buffer = ByteBuffer.allocateDirect(width * height * 4);
      made.add(buffer);
      return RetainedFrame.of(buffer);
    }

    @Override
    public byte[] pixels(RetainedFrame frame) {
      ByteBuffer buffer = ((ByteBuffer) frame.pixels).duplicate();
      byte[] bytes = new byte[buffer.capacity()];
      buffer.get(bytes);
      return bytes;
    }

    @Override
    public byte[] full(Tessary decoder, int width, int height) {
      ByteBuffer buffer = ByteBuffer.allocateDirect(width * height * 4);
      decoder.nextFrame(buffer);
      byte[] bytes = new byte[buffer.capacity()];
      buffer.get(bytes);
      return bytes;
    }
  }

  static final class Ints implements Kind {
    // Rows with slack, which must stay as they are.
    static final int SLACK = 3;
    static final int FILL = 0x5A5A5A5A;

    @Override
    public RetainedFrame make(int width, int height) {
      int[] argb = new int[7 + (width + SLACK) * height];
      Arrays.fill(argb, FILL);
      return RetainedFrame.of(argb, 7, width + SLACK);
    }

    @Override
    public byte[] pixels(RetainedFrame frame) {
      int[] argb = (int[]) frame.pixels;
      int stride = frame.stride;
      int width = stride - SLACK;
      int height = (argb.length - 7) / stride;
      for (int i = 0; i < 7; i++) assertEquals(FILL, argb[i]);
      return rgbaOf(argb, 7, stride, width, height);
    }

    @Override
    public byte[] full(Tessary decoder, int width, int height) {
      int[] argb = new int[width * height];
      decoder.nextFrame(argb, 0, width);
      return rgbaOf(argb, 0, width, width, height);
    }

    static byte[] rgbaOf(int[] argb, int offset, int stride, int width, int height) {
      byte[] rgba = new byte[width * height * 4];
      for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
          int pixel = argb[offset + y * stride + x];
          int at = (y * width + x) * 4;
          rgba[at] = (byte) (pixel >> 16);
          rgba[at + 1] = (byte) (pixel >> 8);
          rgba[at + 2] = (byte) pixel;
          rgba[at + 3] = (byte) (pixel >>> 24);
        }
        for (int x = width; x < stride && offset + y * stride + x < argb.length; x++) {
          assertEquals(FILL, argb[offset + y * stride + x], "slack of row " + y);
        }
      }
      return rgba;
    }
  }

  static final class Bitmaps implements Kind {
    @Override
    public RetainedFrame make(int width, int height) {
      return RetainedFrame.of(BitmapFrameTest.bitmap(width, height, width * 4 + 12, "premultiplied"));
    }

    @Override
    public byte[] pixels(RetainedFrame frame) {
      return BitmapFrameTest.rows((Bitmap) frame.pixels);
    }

    @Override
    public byte[] full(Tessary decoder, int width, int height) {
      Bitmap bitmap = BitmapFrameTest.bitmap(width, height, width * 4 + 12, "premultiplied");
      decoder.nextFrameToBitmap(bitmap, null);
      return BitmapFrameTest.rows(bitmap);
    }
  }

  /** Every pixel that differs between two frames lies in the destination's changed rectangle. */
  static void assertChangesWithin(byte[] before, byte[] after, int width, RetainedFrame frame) {
    for (int i = 0; i < before.length; i += 4) {
      if (Arrays.equals(before, i, i + 4, after, i, i + 4)) continue;
      int x = i / 4 % width;
      int y = i / 4 / width;
      assertTrue(x >= frame.changedX() && x < frame.changedX() + frame.changedWidth() && y >= frame.changedY()
          && y < frame.changedY() + frame.changedHeight(), "pixel " + x + "," + y + " changed outside the rectangle");
    }
  }

  /**
   * Plays three passes' worth of frames of {@code bytes} into {@code destinations} destinations in
   * turn, seeking now and then, against a decoder on the full road.
   */
  static void playAgainstFull(byte[] bytes, Kind kind, int destinations, int divisor) {
    try (Tessary retained = new Tessary(); Tessary full = new Tessary()) {
      WebPInfo info = new WebPInfo();
      retained.initialize(bytes, info);
      full.initialize(bytes, null);
      int width = Math.max(1, info.canvasWidth / divisor);
      int height = Math.max(1, info.canvasHeight / divisor);
      if (divisor > 1) {
        retained.setTargetSize(width, height, null);
        full.setTargetSize(width, height, null);
      }
      List<RetainedFrame> frames = new ArrayList<>();
      List<byte[]> held = new ArrayList<>();
      for (int i = 0; i < destinations; i++) {
        frames.add(kind.make(width, height));
        held.add(kind.pixels(frames.get(i)));
      }
      java.util.Random random = new java.util.Random(info.frameCount * 31L + destinations);
      for (int step = 0; step < info.frameCount * 3 && full.hasNextFrame(); step++) {
        if (step % 7 == 5) {
          int index = random.nextInt(info.frameCount);
          retained.seekToFrame(index);
          full.seekToFrame(index);
        }
        byte[] expected = kind.full(full, width, height);
        int which = step % destinations;
        RetainedFrame frame = frames.get(which);
        retained.nextFrameInto(frame);
        byte[] actual = kind.pixels(frame);
        assertArrayEquals(expected, actual, "step " + step);
        assertChangesWithin(held.get(which), actual, width, frame);
        held.set(which, actual);
      }
    }
  }

  @Test
  void everyKindOfDestinationHoldsTheFullFrameSingleAndDoubleBuffered() throws IOException {
    List<Function<Void, Kind>> kinds = List.of(v -> new Buffers(), v -> new Ints(), v -> new Bitmaps());
    for (byte[] animation : animations()) {
      for (Function<Void, Kind> kind : kinds) {
        for (int destinations = 1; destinations <= 2; destinations++) {
          playAgainstFull(animation, kind.apply(null), destinations, 1);
          playAgainstFull(animation, kind.apply(null), destinations, 2);
        }
      }
    }
  }

  /** Where frames change a corner, only the corner is written and reported; a loop starts whole. */
  @Test
  void framesThatChangeACornerReportTheCorner() throws IOException {
    try (Tessary decoder = new Tessary()) {
      WebPInfo info = new WebPInfo();
      decoder.initialize(cornerAnimation(), info);
      RetainedFrame frame = RetainedFrame.of(ByteBuffer.allocateDirect(WIDTH * HEIGHT * 4));
      assertFalse(frame.hasChanged());
      assertEquals(50, decoder.nextFrameInto(frame));
      assertEquals(List.of(0, 0, WIDTH, HEIGHT), rectangle(frame));
      for (int i = 1; i < info.frameCount; i++) {
        assertEquals(50 * (i + 1), decoder.nextFrameInto(frame));
        assertTrue(frame.hasChanged());
        assertTrue(frame.changedX() >= 30 && frame.changedY() >= 22, rectangle(frame).toString());
      }
      decoder.nextFrameInto(frame);
      assertEquals(List.of(0, 0, WIDTH, HEIGHT), rectangle(frame));
    }
  }

  static List<Integer> rectangle(RetainedFrame frame) {
    return List.of(frame.changedX(), frame.changedY(), frame.changedWidth(), frame.changedHeight());
  }

  /**
   * Pixels that the caller changed, or that another decoder wrote last, take the whole frame; so
   * does a destination after the decoder's image was replaced.
   */
  @Test
  void aDestinationThatTheDecoderDidNotWriteLastTakesTheWholeFrame() throws IOException {
    byte[] bytes = cornerAnimation();
    try (Tessary first = new Tessary(); Tessary second = new Tessary(); Tessary full = new Tessary()) {
      first.initialize(bytes, null);
      second.initialize(bytes, null);
      full.initialize(bytes, null);
      Buffers buffers = new Buffers();
      RetainedFrame frame = buffers.make(WIDTH, HEIGHT);
      first.nextFrameInto(frame);
      full.nextFrame(ByteBuffer.allocateDirect(WIDTH * HEIGHT * 4));
      // The caller draws on it, and says so.
      ByteBuffer pixels = buffers.made.get(0);
      for (int i = 0; i < pixels.capacity(); i++) pixels.put(i, (byte) 7);
      frame.touched();
      first.nextFrameInto(frame);
      assertEquals(List.of(0, 0, WIDTH, HEIGHT), rectangle(frame));
      assertArrayEquals(buffers.full(full, WIDTH, HEIGHT), buffers.pixels(frame));
      second.nextFrameInto(frame);
      assertEquals(List.of(0, 0, WIDTH, HEIGHT), rectangle(frame));
      first.nextFrameInto(frame);
      assertEquals(List.of(0, 0, WIDTH, HEIGHT), rectangle(frame));
      assertArrayEquals(buffers.full(full, WIDTH, HEIGHT), buffers.pixels(frame));
      first.initialize(bytes, null);
      first.nextFrameInto(frame);
      assertEquals(List.of(0, 0, WIDTH, HEIGHT), rectangle(frame));
    }
  }

  /** Misuse is an exception, and leaves the frame untaken. */
  @Test
  void destinationsThatCannotTakeTheFrameAreRefused() throws IOException {
    assertThrows(IllegalArgumentException.class, () -> RetainedFrame.of(ByteBuffer.allocate(16)));
    assertThrows(IllegalArgumentException.class,
        () -> RetainedFrame.of(ByteBuffer.allocateDirect(16).asReadOnlyBuffer()));
    assertThrows(NullPointerException.class, () -> RetainedFrame.of((int[]) null, 0, 1));
    try (Tessary decoder = new Tessary()) {
      RetainedFrame fits = RetainedFrame.of(ByteBuffer.allocateDirect(WIDTH * HEIGHT * 4));
      assertThrows(IllegalStateException.class, () -> decoder.nextFrameInto(fits));
      decoder.initialize(cornerAnimation(), null);
      assertThrows(NullPointerException.class, () -> decoder.nextFrameInto(null));
      RetainedFrame[] refused = {
        RetainedFrame.of(ByteBuffer.allocateDirect(WIDTH * HEIGHT * 4 - 1)),
        RetainedFrame.of(new int[WIDTH * HEIGHT], 1, WIDTH),
        RetainedFrame.of(new int[WIDTH * HEIGHT], 0, WIDTH - 1),
        RetainedFrame.of(Bitmap.createBitmap(WIDTH + 1, HEIGHT, Bitmap.Config.ARGB_8888)),
        RetainedFrame.of(Bitmap.createBitmap(WIDTH, HEIGHT, Bitmap.Config.RGB_565)),
      };
      for (RetainedFrame destination : refused) {
        assertThrows(IllegalArgumentException.class, () -> decoder.nextFrameInto(destination));
      }
      Bitmap recycled = Bitmap.createBitmap(WIDTH, HEIGHT, Bitmap.Config.ARGB_8888);
      recycled.recycle();
      assertThrows(IllegalStateException.class, () -> decoder.nextFrameInto(RetainedFrame.of(recycled)));
      // Nothing was taken: the first frame still comes first.
      assertEquals(50, decoder.nextFrameInto(fits));
    }
  }

  /**
   * Several threads, each with its own decoder, deliver into two shared destinations: each
   * delivery leaves the destination holding that decoder's frame.
   */
  @Test
  void threadsSharingDestinationsEachGetTheirOwnFrames() throws Exception {
    byte[] bytes = cornerAnimation();
    Buffers buffers = new Buffers();
    RetainedFrame[] shared = {buffers.make(WIDTH, HEIGHT), buffers.make(WIDTH, HEIGHT)};
    ExecutorService pool = Executors.newFixedThreadPool(4);
    try {
      List<Future<?>> runs = new ArrayList<>();
      for (int t = 0; t < 4; t++) {
        runs.add(pool.submit(() -> {
          try (Tessary decoder = new Tessary(); Tessary full = new Tessary()) {
            decoder.initialize(bytes, null);
            full.initialize(bytes, null);
            for (int step = 0; step < 60; step++) {
              byte[] expected = buffers.full(full, WIDTH, HEIGHT);
              RetainedFrame frame = shared[step % 2];
              synchronized (frame) {
                decoder.nextFrameInto(frame);
                assertArrayEquals(expected, buffers.pixels(frame), "step " + step);
              }
            }
          }
          return null;
        }));
      }
      for (Future<?> run : runs) run.get();
    } finally {
      pool.shutdownNow();
    }
  }
}
