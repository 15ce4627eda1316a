package com.brackwell.tessary;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.ArrayList;
import java.util.List;
import java.util.Random;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import org.junit.jupiter.api.Test;

/**
 * Files that arrive in pieces, through a real VM: the frames of every road equal the whole file's
 * whatever the pieces, frames come before the file ends, several files arrive on several threads
 * at once, and a file cut short or proved bad says why through the exception.
 */
class ArrivingFileTest {
  /** One pass of the whole file's frames as ARGB ints, at a target size when width is not 0. */
  static List<int[]> wholeFile(byte[] image, int width, int height) throws ImageRefusedException {
    List<int[]> frames = new ArrayList<>();
    try (Tessary decoder = Tessary.open(image)) {
      WebPInfo info = decoder.info();
      if (width != 0) decoder.setTargetSize(width, height, null);
      int w = width != 0 ? width : info.canvasWidth;
      int h = width != 0 ? height : info.canvasHeight;
      for (int i = 0; i < info.frameCount; i++) {
        int[] argb = new int[w * h];
        decoder.nextFrame(argb, 0, w);
        frames.add(argb);
      }
    }
    return frames;
  }

  /** What arrived: the frames taken after each piece, and how many bytes had come for each. */
  record Arrived(List<int[]> frames, List<Integer> takenAt, Tessary decoder) {}

  static Arrived arrive(byte[] image, int[] cuts, int width, int height) throws ImageRefusedException {
    Tessary decoder = Tessary.openArriving();
    List<int[]> frames = new ArrayList<>();
    List<Integer> takenAt = new ArrayList<>();
    int at = 0;
    boolean targetSet = false;
    for (int i = 0; i <= cuts.length; i++) {
      int end = i < cuts.length ? cuts[i] : image.length;
      decoder.append(image, at, end - at);
      at = end;
      WebPInfo info = decoder.info();
      if (width != 0 && !targetSet && info.frameCount > 0) {
        decoder.setTargetSize(width, height, null);
        targetSet = true;
      }
      int w = width != 0 ? width : info.canvasWidth;
      int h = width != 0 ? height : info.canvasHeight;
      while (frames.size() < decoder.info().frameCount && decoder.hasNextFrame()) {
        int[] argb = new int[w * h];
        decoder.nextFrame(argb, 0, w);
        frames.add(argb);
        takenAt.add(at);
      }
    }
    return new Arrived(frames, takenAt, decoder);
  }

  static int[] randomCuts(int length, Random random, int widest) {
    List<Integer> cuts = new ArrayList<>();
    for (int at = 1 + random.nextInt(widest); at < length; at += 1 + random.nextInt(widest)) cuts.add(at);
    return cuts.stream().mapToInt(Integer::intValue).toArray();
  }

  @Test
  void framesEqualTheWholeFilesWhateverThePieces() throws Exception {
    Random random = new Random(23);
    for (String name : List.of("anim-loop0.webp", "translucent.webp", "long-animation.webp", "still.webp")) {
      byte[] image = Fixtures.bytes(name);
      WebPInfo whole = Tessary.open(image).info();
      int[][] sizes = {{0, 0}, {Math.max(1, whole.canvasWidth / 2), Math.max(1, whole.canvasHeight / 3)}};
      for (int[] size : sizes) {
        List<int[]> expected = wholeFile(image, size[0], size[1]);
        // Byte by byte on the small files only: every piece is a few calls
        // through JNI, which the sanitizers' build makes slow.
        int[] widths = image.length < 16_384 ? new int[] {1, 37, 4096} : new int[] {509, 4096};
        for (int widest : widths) {
          Arrived arrived = arrive(image, randomCuts(image.length, random, widest), size[0], size[1]);
          try (Tessary decoder = arrived.decoder()) {
            assertEquals(expected.size(), arrived.frames().size(), name + " in pieces of up to " + widest);
            for (int i = 0; i < expected.size(); i++) {
              assertArrayEquals(expected.get(i), arrived.frames().get(i), name + " frame " + i);
            }
            assertFalse(decoder.awaitingBytes());
            assertEquals(whole.frameCount, decoder.info().frameCount);
            assertEquals(whole.loopCount, decoder.info().loopCount);
          }
        }
      }
    }
  }

  @Test
  void anAnimationsFramesComeBeforeItsEnd() throws Exception {
    byte[] image = Fixtures.bytes("long-animation.webp");
    Arrived arrived = arrive(image, randomCuts(image.length, new Random(2), 512), 0, 0);
    try (Tessary decoder = arrived.decoder()) {
      assertTrue(arrived.takenAt().get(0) < image.length / 4, "first frame after " + arrived.takenAt().get(0));
      assertTrue(arrived.takenAt().stream().distinct().count() > arrived.frames().size() / 2);
      // Whole now, it loops as the whole file does.
      assertTrue(decoder.hasNextFrame());
    }
  }

  @Test
  void filesArriveOnManyThreadsAtOnce() throws Exception {
    byte[] image = Fixtures.bytes("translucent.webp");
    List<int[]> expected = wholeFile(image, 0, 0);
    ExecutorService threads = Executors.newFixedThreadPool(6);
    try {
      List<Future<List<int[]>>> results = new ArrayList<>();
      for (int t = 0; t < 24; t++) {
        int seed = t;
        results.add(threads.submit(() -> {
          Arrived arrived = arrive(image, randomCuts(image.length, new Random(seed), 200), 0, 0);
          arrived.decoder().close();
          return arrived.frames();
        }));
      }
      for (Future<List<int[]>> result : results) {
        List<int[]> frames = result.get();
        assertEquals(expected.size(), frames.size());
        for (int i = 0; i < frames.size(); i++) assertArrayEquals(expected.get(i), frames.get(i));
      }
      // One file appended on one thread while another takes its frames.
      try (Tessary decoder = Tessary.openArriving()) {
        Future<?> appending = threads.submit(() -> {
          for (int at = 0; at < image.length; at += 97) {
            decoder.append(image, at, Math.min(97, image.length - at));
            Thread.yield();
          }
          return null;
        });
        List<int[]> taken = new ArrayList<>();
        while (taken.size() < expected.size()) {
          if (decoder.hasNextFrame() && taken.size() < decoder.info().frameCount) {
            int[] argb = new int[decoder.info().canvasWidth * decoder.info().canvasHeight];
            decoder.nextFrame(argb, 0, decoder.info().canvasWidth);
            taken.add(argb);
          } else {
            Thread.onSpinWait();
          }
        }
        appending.get();
        for (int i = 0; i < taken.size(); i++) assertArrayEquals(expected.get(i), taken.get(i));
      }
    } finally {
      threads.shutdown();
    }
  }

  @Test
  void aFileCutShortOrProvedBadKeepsItsFramesAndSaysWhy() throws Exception {
    byte[] image = Fixtures.bytes("long-animation.webp");
    List<int[]> expected = wholeFile(image, 0, 0);
    try (Tessary decoder = Tessary.openArriving()) {
      assertTrue(decoder.append(image, 0, image.length / 2));
      int taken = 0;
      WebPInfo info = decoder.info();
      int[] argb = new int[info.canvasWidth * info.canvasHeight];
      while (decoder.hasNextFrame()) {
        decoder.nextFrame(argb, 0, info.canvasWidth);
        assertArrayEquals(expected.get(taken), argb);
        taken++;
      }
      assertTrue(taken > 0);
      assertTrue(decoder.awaitingBytes(), "waiting, not ended");
      ImageRefusedException cut = assertThrows(ImageRefusedException.class, decoder::finish);
      assertEquals(ImageRefusedException.Reason.TRUNCATED, cut.reason());
      assertTrue(cut.getMessage().contains("of its " + image.length), cut.getMessage());
      assertFalse(decoder.awaitingBytes());
      assertFalse(decoder.hasNextFrame());
      assertThrows(IllegalStateException.class, () -> decoder.append(image, 0, 1));
    }
    byte[] notWebP = image.clone();
    notWebP[9] = 'X';
    try (Tessary decoder = Tessary.openArriving()) {
      assertTrue(decoder.append(notWebP, 0, 11));
      ImageRefusedException refused = assertThrows(ImageRefusedException.class, () -> decoder.append(notWebP, 11, 1));
      assertEquals(ImageRefusedException.Reason.NOT_WEBP, refused.reason());
      assertThrows(IndexOutOfBoundsException.class, () -> decoder.append(notWebP, 5, notWebP.length));
    }
  }

  /** A lossy still of noise, 400 x 700: large enough that its rows come over many pieces. */
  static byte[] noisyStill() throws java.io.IOException {
    java.nio.ByteBuffer rgba = java.nio.ByteBuffer.allocateDirect(400 * 700 * 4);
    Random random = new Random(5);
    for (int i = 0; i < 400 * 700; i++) rgba.putInt(i * 4, random.nextInt() | 0xFF);
    return StillEncoder.encodeToBytes(rgba, 400, 700, EncodeOptions.builder().quality(90).build());
  }

  @Test
  void aStillsRowsShowAsItsBytesCome() throws Exception {
    byte[] image = noisyStill();
    int[] finished = wholeFile(image, 0, 0).get(0);
    try (Tessary decoder = Tessary.openArriving()) {
      int[] rows = null;
      int before = 0;
      int partial = 0;
      for (int at = 0; at < image.length; at += 2048) {
        decoder.append(image, at, Math.min(2048, image.length - at));
        WebPInfo info = decoder.info();
        if (info.canvasWidth == 0) continue;
        if (rows == null) rows = new int[info.canvasWidth * info.canvasHeight];
        int done = decoder.rowsSoFar(rows, 0, info.canvasWidth, before);
        assertTrue(done >= before, done + " rows after " + before);
        // The rows new since the last call are the finished picture's.
        int from = before * info.canvasWidth;
        int to = done * info.canvasWidth;
        assertTrue(java.util.Arrays.equals(finished, from, to, rows, from, to), "rows " + before + " to " + done);
        before = done;
        if (done > 0 && done < info.canvasHeight) partial++;
      }
      assertTrue(partial > 1, "rows before the end");
      int[] frame = new int[finished.length];
      decoder.nextFrame(frame, 0, decoder.info().canvasWidth);
      assertArrayEquals(finished, frame);
    }
    try (Tessary animation = Tessary.openArriving()) {
      animation.append(Fixtures.animation(0));
      assertEquals(0, animation.rowsSoFar(new int[Fixtures.ANIM_WIDTH * Fixtures.ANIM_HEIGHT], 0, Fixtures.ANIM_WIDTH, 0));
    }
  }
}
