package com.brackwell.tessary;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import android.graphics.Bitmap;
import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.function.Consumer;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.api.condition.DisabledOnOs;
import org.junit.jupiter.api.condition.OS;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/** Frames at a target size through the Java API: what the info reports, every road, the refusals. */
class TargetSizeTest {
  @TempDir Path temp;

  private static List<byte[]> frames(Tessary decoder, WebPInfo info, Consumer<ByteBuffer> take) {
    List<byte[]> frames = new ArrayList<>();
    for (int i = 0; i < info.frameCount; i++) {
      ByteBuffer frame = Tessary.allocateFrameBuffer(info);
      take.accept(frame);
      byte[] bytes = new byte[frame.capacity()];
      frame.get(bytes);
      frames.add(bytes);
    }
    return frames;
  }

  @Test
  void infoReportsTheTargetSizeAndEveryRoadDeliversIt() {
    byte[] image = Fixtures.bytes("translucent.webp");
    List<List<byte[]>> roads = new ArrayList<>();
    for (int road = 0; road < 3; road++) {
      try (Tessary decoder = new Tessary()) {
        WebPInfo info = new WebPInfo();
        decoder.initialize(image, info);
        assertEquals(20, info.canvasWidth);
        decoder.setTargetSize(7, 5, info);
        assertEquals(List.of(7, 5, 0, 0, 4), List.of(info.canvasWidth, info.canvasHeight, info.width, info.height, info.frameCount));
        assertEquals(7 * 5 * 4, Tessary.allocateFrameBuffer(info).capacity());
        int which = road;
        roads.add(frames(decoder, info, frame -> {
          if (which == 0) {
            decoder.nextFrame(frame, info);
            assertEquals(List.of(7, 5), List.of(info.width, info.height));
          } else if (which == 1) {
            decoder.nextFrame(frame);
          } else {
            Bitmap bitmap = Bitmap.createBitmap(7, 5, Bitmap.Config.ARGB_8888);
            bitmap.setPremultiplied(false);
            decoder.nextFrameToBitmap(bitmap, info);
            bitmap.copyPixelsToBuffer(frame);
            frame.rewind();
          }
        }));
      }
    }
    for (int i = 0; i < 4; i++) {
      assertArrayEquals(roads.get(0).get(i), roads.get(1).get(i), "lean road, frame " + i);
      assertArrayEquals(roads.get(0).get(i), roads.get(2).get(i), "straight bitmap, frame " + i);
    }
  }

  @Test
  void seekingGivesWhatPlayGives() {
    byte[] image = Fixtures.bytes("translucent.webp");
    List<byte[]> played;
    try (Tessary decoder = new Tessary()) {
      WebPInfo info = new WebPInfo();
      decoder.initialize(image, info);
      decoder.setTargetSize(9, 4, info);
      played = frames(decoder, info, frame -> decoder.nextFrame(frame, info));
    }
    for (int index = 3; index >= 0; index--) {
      try (Tessary decoder = new Tessary()) {
        WebPInfo info = new WebPInfo();
        decoder.initialize(image, info);
        decoder.seekToFrame(index);
        decoder.setTargetSize(9, 4, info);
        ByteBuffer frame = Tessary.allocateFrameBuffer(info);
        decoder.nextFrame(frame, info);
        byte[] bytes = new byte[frame.capacity()];
        frame.get(bytes);
        assertArrayEquals(played.get(index), bytes, "frame " + index);
      }
    }
  }

  @Test
  void theCanvasSizeGivesTheFullSizeFrames() {
    byte[] image = Fixtures.animation(1);
    List<byte[]> full;
    List<byte[]> same;
    try (Tessary decoder = new Tessary()) {
      WebPInfo info = new WebPInfo();
      decoder.initialize(image, info);
      full = frames(decoder, info, frame -> decoder.nextFrame(frame, info));
    }
    try (Tessary decoder = new Tessary()) {
      WebPInfo info = new WebPInfo();
      decoder.initialize(image, info);
      decoder.setTargetSize(5, 5, null);
      decoder.setTargetSize(info.canvasWidth, info.canvasHeight, info);
      same = frames(decoder, info, frame -> decoder.nextFrame(frame, info));
    }
    for (int i = 0; i < full.size(); i++) assertArrayEquals(full.get(i), same.get(i), "frame " + i);
  }

  /** dwebp's own cropped and scaled decoding, as a PAM file's RGBA bytes. */
  private byte[] dwebp(Path image, String... options) throws IOException, InterruptedException {
    Path out = temp.resolve("dwebp.pam");
    List<String> command = new ArrayList<>(List.of("dwebp", image.toString()));
    command.addAll(Arrays.asList(options));
    command.addAll(List.of("-pam", "-o", out.toString()));
    Process process = new ProcessBuilder(command).redirectErrorStream(true).start();
    byte[] said = process.getInputStream().readAllBytes();
    assertEquals(0, process.waitFor(), new String(said, StandardCharsets.UTF_8));
    byte[] pam = Files.readAllBytes(out);
    String header = new String(pam, 0, Math.min(pam.length, 200), StandardCharsets.ISO_8859_1);
    int end = header.indexOf("ENDHDR\n") + "ENDHDR\n".length();
    return Arrays.copyOfRange(pam, end, pam.length);
  }

  @ParameterizedTest(name = "{0}: region {1},{2} {3}x{4} to {5}x{6}")
  @CsvSource({
    "still.webp, 0, 0, 37, 23, 18, 11",
    "still.webp, 4, 2, 20, 15, 7, 5",
    "still.webp, 3, 5, 10, 10, 10, 10",
    "still.webp, 0, 0, 37, 23, 1, 1",
    "lossy, 0, 0, 300, 200, 75, 50",
    "lossy, 10, 20, 201, 101, 67, 33",
    "lossy with alpha, 6, 8, 150, 120, 50, 41",
  })
  @DisabledOnOs(value = OS.WINDOWS, disabledReason = "compares with libwebp's own tools, which the Linux build makes")
  void stillsAreByteForByteWhatDwebpMakes(String name, int x, int y, int width, int height, int targetWidth, int targetHeight)
      throws Exception {
    Path image = name.endsWith(".webp") ? Fixtures.dir().resolve(name) : lossyStill(name.endsWith("alpha"));
    byte[] expected = dwebp(image, "-crop", "" + x, "" + y, "" + width, "" + height, "-resize", "" + targetWidth, "" + targetHeight);
    try (Tessary decoder = new Tessary()) {
      WebPInfo info = new WebPInfo();
      decoder.initialize(Files.readAllBytes(image), info);
      decoder.setTargetRegion(x, y, width, height, targetWidth, targetHeight, info);
      assertEquals(List.of(targetWidth, targetHeight), List.of(info.canvasWidth, info.canvasHeight));
      ByteBuffer frame = Tessary.allocateFrameBuffer(info);
      assertTrue(decoder.nextFrame(frame) >= 0);
      byte[] bytes = new byte[frame.capacity()];
      frame.get(bytes);
      assertArrayEquals(expected, bytes);
    }
  }

  /** A 300 x 200 lossy still of a smooth picture, with or without alpha. */
  private Path lossyStill(boolean alpha) throws IOException {
    ByteBuffer rgba = ByteBuffer.allocateDirect(300 * 200 * 4);
    for (int y = 0; y < 200; y++) {
      for (int x = 0; x < 300; x++) {
        rgba.put((byte) x).put((byte) (y + x / 3)).put((byte) (255 - y)).put((byte) (alpha ? (x + y) % 256 : 255));
      }
    }
    rgba.flip();
    Path file = temp.resolve(alpha ? "lossy-alpha.webp" : "lossy.webp");
    StillEncoder.encode(rgba, 300, 200, file.toString(), EncodeOptions.builder().quality(80).build());
    return file;
  }

  @Test
  void refusesWhatItCannotShow() {
    try (Tessary decoder = new Tessary()) {
      assertThrows(IllegalStateException.class, () -> decoder.setTargetSize(1, 1, null), "before initialize");
      WebPInfo info = new WebPInfo();
      decoder.initialize(Fixtures.still(), info);
      assertThrows(IllegalArgumentException.class, () -> decoder.setTargetSize(0, 5, info));
      assertThrows(IllegalArgumentException.class, () -> decoder.setTargetSize(5, -1, info));
      assertThrows(IllegalArgumentException.class, () -> decoder.setTargetSize(38, 23, info), "wider");
      assertThrows(IllegalArgumentException.class, () -> decoder.setTargetRegion(-2, 0, 5, 5, 5, 5, info));
      assertThrows(IllegalArgumentException.class, () -> decoder.setTargetRegion(30, 0, 8, 5, 5, 5, info));
      assertThrows(IllegalArgumentException.class, () -> decoder.setTargetRegion(0, 0, 5, 5, 6, 5, info));
      assertEquals(37, info.canvasWidth, "a refused size changes nothing");
      decoder.nextFrame(Tessary.allocateFrameBuffer(info));
      assertThrows(IllegalStateException.class, () -> decoder.setTargetSize(10, 10, info), "after the first frame");
      decoder.release();
      assertThrows(IllegalStateException.class, () -> decoder.setTargetSize(10, 10, info), "after release");
      decoder.initialize(Fixtures.animation(1), info);
      assertThrows(IllegalArgumentException.class, () -> decoder.setTargetRegion(0, 0, 4, 4, 2, 2, info), "animation");
      // 70002 = 2 x 35001; 70001 shares no factor with it.
      decoder.initialize(Fixtures.bytes("tall-canvas.webp"), info);
      IllegalArgumentException tooFine =
          assertThrows(IllegalArgumentException.class, () -> decoder.setTargetSize(1, 70001, info), "too fine");
      assertTrue(tooFine.getMessage().contains("65535"), tooFine.getMessage());
      decoder.setTargetSize(1, 35001, info);
      assertEquals(35001, info.canvasHeight);
      decoder.initialize(new byte[] {1, 2, 3}, info);
      assertThrows(IllegalStateException.class, () -> decoder.setTargetSize(1, 1, info), "not WebP");
    }
  }
}
