package com.brackwell.tessary;

import static com.brackwell.tessary.host.HostLog.DEBUG;
import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import android.graphics.Bitmap;
import com.brackwell.tessary.host.HostLog;
import com.brackwell.tessary.host.HostLog.Record;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.function.Consumer;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.ExtendWith;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.api.condition.DisabledOnOs;
import org.junit.jupiter.api.condition.OS;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import org.junit.jupiter.params.provider.ValueSource;

/** Encoding with options: stills and animations, lossy and lossless, size targets, refusals. */
@ExtendWith(CapturedLog.class)
class EncoderTest {
  private static final int SIZE = 40;
  private static final byte[] OLD_CONTENT = "an older file".getBytes(StandardCharsets.UTF_8);

  @TempDir Path dir;

  @AfterEach
  void restoreBudget() {
    Limits.setPixelBudget(1L << 26);
  }

  /** Frame {@code index} of a small animation: a translucent square moving over a gradient. */
  static byte[] frame(int index) {
    byte[] rgba = new byte[SIZE * SIZE * 4];
    for (int y = 0; y < SIZE; y++) {
      for (int x = 0; x < SIZE; x++) {
        int offset = (y * SIZE + x) * 4;
        boolean square = x >= index * 4 && x < index * 4 + 12 && y >= 10 && y < 22;
        rgba[offset] = (byte) (square ? 240 : x * 6);
        rgba[offset + 1] = (byte) (square ? 40 : y * 6);
        rgba[offset + 2] = (byte) (square ? 60 : 120);
        rgba[offset + 3] = (byte) (square ? 200 : (x + y) % 7 == 0 ? 0 : 255);
      }
    }
    return rgba;
  }

  static Bitmap bitmapOf(byte[] rgba, boolean premultiplied) {
    Bitmap bitmap = Bitmap.createBitmap(SIZE, SIZE, Bitmap.Config.ARGB_8888);
    bitmap.setPremultiplied(premultiplied);
    for (int i = 0; i < SIZE * SIZE; i++) {
      int a = rgba[i * 4 + 3] & 0xff;
      bitmap.setPixel(i % SIZE, i / SIZE,
          a << 24 | (rgba[i * 4] & 0xff) << 16 | (rgba[i * 4 + 1] & 0xff) << 8 | (rgba[i * 4 + 2] & 0xff));
    }
    return bitmap;
  }

  /** Every frame of one pass and its end time, as this library decodes the file. */
  record Decoded(List<byte[]> frames, List<Integer> endTimes, WebPInfo info) {}

  static Decoded decode(Path file) throws IOException {
    List<byte[]> frames = new ArrayList<>();
    List<Integer> endTimes = new ArrayList<>();
    WebPInfo info = new WebPInfo();
    try (Tessary decoder = new Tessary()) {
      decoder.initialize(Files.readAllBytes(file), info);
      ByteBuffer frame = Tessary.allocateFrameBuffer(info);
      for (int i = 0; i < info.frameCount; i++) {
        decoder.nextFrame(frame, info);
        frames.add(DecodeTest.contents(frame));
        endTimes.add(info.timeStamp);
      }
    }
    return new Decoded(frames, endTimes, info);
  }

  /** RGBA where only what shows counts: colour under alpha 0 set to 0. */
  static byte[] visible(byte[] rgba) {
    byte[] out = rgba.clone();
    for (int i = 0; i < out.length; i += 4) {
      if (out[i + 3] == 0) out[i] = out[i + 1] = out[i + 2] = 0;
    }
    return out;
  }

  // ------------------------------------------------------------ options

  @ParameterizedTest(name = "{0}({1}): accepted {2}")
  @CsvSource({
    "quality, 0, true", "quality, 100, true", "quality, -1, false", "quality, 100.5, false",
    "quality, NaN, false",
    "method, 0, true", "method, 6, true", "method, -1, false", "method, 7, false",
    "loopCount, 0, true", "loopCount, 65535, true", "loopCount, -1, false", "loopCount, 65536, false",
    "keyFrameDistance, 0:0, true", "keyFrameDistance, 0:1, true", "keyFrameDistance, 3:10, true",
    "keyFrameDistance, 5:5, false", "keyFrameDistance, -1:5, false", "keyFrameDistance, 6:5, false",
    "maxBytes, 0, true", "maxBytes, 1, true", "maxBytes, -1, false",
  })
  void optionsAreCheckedWhenSet(String option, String value, boolean accepted) {
    EncodeOptions.Builder builder = EncodeOptions.builder();
    Runnable set =
        switch (option) {
          case "quality" -> () -> builder.quality(Float.parseFloat(value));
          case "method" -> () -> builder.method(Integer.parseInt(value));
          case "loopCount" -> () -> builder.loopCount(Integer.parseInt(value));
          case "maxBytes" -> () -> builder.maxBytes(Long.parseLong(value));
          default -> () -> builder.keyFrameDistance(
              Integer.parseInt(value.split(":")[0]), Integer.parseInt(value.split(":")[1]));
        };
    if (accepted) {
      set.run();
    } else {
      assertThrows(IllegalArgumentException.class, set::run);
    }
  }

  @Test
  void defaultsAreLibwebps() {
    EncodeOptions defaults = EncodeOptions.defaults();
    assertEquals("EncodeOptions[lossy, quality 75.0, method 4, loop count 0]", defaults.toString());
    assertEquals(defaults.toString(), defaults.toBuilder().build().toString());
  }

  // ------------------------------------------------------------ stills

  @Test
  void stillsComeBackExactlyLosslessAndCloseLossy() throws IOException {
    byte[] pixels = frame(2);
    Path lossless = dir.resolve("lossless.webp");
    Path lossy = dir.resolve("lossy.webp");
    StillEncoder.encode(bitmapOf(pixels, true), lossless.toString(),
        EncodeOptions.builder().lossless(true).exact(true).build());
    // From a heap buffer whose frame starts at position 3.
    ByteBuffer heap = ByteBuffer.allocate(pixels.length + 3);
    heap.position(3);
    heap.duplicate().put(pixels);
    StillEncoder.encode(heap, SIZE, SIZE, lossy.toString(), EncodeOptions.builder().quality(90).build());
    assertEquals(3, heap.position());

    // Premultiplied in the bitmap, straight in the file: exact after rounding back and forth.
    byte[] back = decode(lossless).frames().get(0);
    assertArrayEquals(visible(BitmapFrameTest.premultiplied(pixels)), visible(BitmapFrameTest.premultiplied(back)));
    byte[] lossyBack = decode(lossy).frames().get(0);
    assertTrue(Fixtures.sameAlpha(pixels, lossyBack));
    assertTrue(Fixtures.colourPsnr(visible(pixels), visible(lossyBack)) > 30);
    assertEquals(
        List.of(new Record(DEBUG, "Tessary", "write file "), new Record(DEBUG, "Tessary", lossless.toString()),
            new Record(DEBUG, "Tessary", "" + SIZE), new Record(DEBUG, "Tessary", "x"),
            new Record(DEBUG, "Tessary", "" + SIZE), new Record(DEBUG, "Tessary", "\n")),
        HostLog.drain().subList(0, 6));
  }

  /**
   * Pixels at odd addresses and in padded rows, where libwebp would read 32-bit words off their
   * boundaries: every road gives the bytes that aligned pixels give (and the sanitizer builds see
   * no misaligned read).
   */
  @ParameterizedTest
  @ValueSource(booleans = {false, true})
  void pixelsAtAnyAlignmentEncodeAsAlignedOnes(boolean lossless) throws IOException {
    int width = 17;
    int height = 16;
    byte[] rgba = new byte[width * height * 4];
    for (int i = 0; i < rgba.length; i++) rgba[i] = (byte) (i % 4 == 3 ? 255 - i % 97 : i * 7);
    EncodeOptions options = EncodeOptions.builder().lossless(lossless).quality(75).build();
    Path file = dir.resolve("out.webp");

    ByteBuffer aligned = ByteBuffer.allocateDirect(rgba.length).put(rgba).flip();
    StillEncoder.encode(aligned, width, height, file.toString(), options);
    byte[] still = Files.readAllBytes(file);
    byte[] animation = encodeTwice(width, height, options, encoder -> encoder.addFrame(aligned, 40), file);

    Bitmap padded = straightBitmap(rgba, width, height, width * 4 + 1);
    StillEncoder.encode(padded, file.toString(), options);
    assertArrayEquals(still, Files.readAllBytes(file), "bitmap with padded rows");
    assertArrayEquals(animation, encodeTwice(width, height, options, encoder -> encoder.addFrame(padded, 40), file));
    for (int offset = 1; offset < 4; offset++) {
      ByteBuffer shifted = ByteBuffer.allocateDirect(rgba.length + offset).position(offset);
      shifted.duplicate().put(rgba);
      StillEncoder.encode(shifted, width, height, file.toString(), options);
      assertArrayEquals(still, Files.readAllBytes(file), "buffer at position " + offset);
      assertArrayEquals(animation,
          encodeTwice(width, height, options, encoder -> encoder.addFrame(shifted, 40), file), "position " + offset);
    }
    if (!lossless) {
      Tessary.encodeRGBA(straightBitmap(rgba, width, height, width * 4), file.toString(), 75);
      byte[] expected = Files.readAllBytes(file);
      Tessary.encodeRGBA(padded, file.toString(), 75);
      assertArrayEquals(expected, Files.readAllBytes(file), "encodeRGBA of padded rows");
    }
  }

  /** A straight-alpha bitmap of the RGBA pixels, its rows {@code rowBytes} apart. */
  static Bitmap straightBitmap(byte[] rgba, int width, int height, int rowBytes) {
    Bitmap bitmap = Bitmap.createBitmapWithRowBytes(width, height, Bitmap.Config.ARGB_8888, rowBytes);
    bitmap.setPremultiplied(false);
    for (int i = 0; i < width * height; i++) {
      bitmap.setPixel(i % width, i / width, (rgba[i * 4 + 3] & 0xff) << 24 | (rgba[i * 4] & 0xff) << 16
          | (rgba[i * 4 + 1] & 0xff) << 8 | (rgba[i * 4 + 2] & 0xff));
    }
    return bitmap;
  }

  interface FrameAdder {
    void add(AnimationEncoder encoder) throws IOException;
  }

  /** The same frame twice, through {@code adder}, as the file's bytes. */
  static byte[] encodeTwice(int width, int height, EncodeOptions options, FrameAdder adder, Path file)
      throws IOException {
    try (AnimationEncoder encoder = new AnimationEncoder(width, height, options)) {
      adder.add(encoder);
      adder.add(encoder);
      encoder.finish(file.toString());
    }
    return Files.readAllBytes(file);
  }

  /** Encodes into a stream, or into an array, from a frame. */
  interface MemoryRoad {
    byte[] encode(byte[] rgba, EncodeOptions options) throws IOException;
  }

  /** Every road to memory, by the name a failure shows. */
  static List<Map.Entry<String, MemoryRoad>> memoryRoads() {
    return List.of(
        Map.entry("bitmap to bytes", (rgba, options) -> StillEncoder.encodeToBytes(straightBitmap(rgba, SIZE, SIZE, SIZE * 4), options)),
        Map.entry("bitmap to stream", (rgba, options) -> {
          ByteArrayOutputStream out = new ByteArrayOutputStream();
          StillEncoder.encode(straightBitmap(rgba, SIZE, SIZE, SIZE * 4), out, options);
          return out.toByteArray();
        }),
        Map.entry("buffer to bytes", (rgba, options) -> StillEncoder.encodeToBytes(ByteBuffer.wrap(rgba), SIZE, SIZE, options)),
        Map.entry("buffer to stream", (rgba, options) -> {
          ByteArrayOutputStream out = new ByteArrayOutputStream();
          StillEncoder.encode(ByteBuffer.wrap(rgba), SIZE, SIZE, out, options);
          return out.toByteArray();
        }),
        Map.entry("animation to bytes", (rgba, options) -> {
          try (AnimationEncoder encoder = new AnimationEncoder(SIZE, SIZE, options)) {
            encoder.addFrame(ByteBuffer.wrap(rgba), 40);
            encoder.addFrame(ByteBuffer.wrap(frame(3)), 40);
            return encoder.finishToBytes();
          }
        }),
        Map.entry("animation to stream", (rgba, options) -> {
          ByteArrayOutputStream out = new ByteArrayOutputStream();
          try (AnimationEncoder encoder = new AnimationEncoder(SIZE, SIZE, options)) {
            encoder.addFrame(ByteBuffer.wrap(rgba), 40);
            encoder.addFrame(ByteBuffer.wrap(frame(3)), 40);
            encoder.finish(out);
          }
          return out.toByteArray();
        }));
  }

  /** The file's bytes, as the file road writes them for the memory road of that name. */
  byte[] fileBytes(String road, byte[] rgba, EncodeOptions options) throws IOException {
    Path file = dir.resolve("out.webp");
    if (road.startsWith("animation")) {
      try (AnimationEncoder encoder = new AnimationEncoder(SIZE, SIZE, options)) {
        encoder.addFrame(ByteBuffer.wrap(rgba), 40);
        encoder.addFrame(ByteBuffer.wrap(frame(3)), 40);
        encoder.finish(file.toString());
      }
    } else {
      StillEncoder.encode(ByteBuffer.wrap(rgba), SIZE, SIZE, file.toString(), options);
    }
    return Files.readAllBytes(file);
  }

  /**
   * Bytes in memory are the file's bytes, lossy and lossless; a failure gives nothing to the
   * stream; the log says "encode" where the file road says "write file".
   */
  @Test
  void encodingToMemoryGivesTheFilesBytes() throws IOException {
    byte[] rgba = frame(1);
    for (Map.Entry<String, MemoryRoad> road : memoryRoads()) {
      for (EncodeOptions options : List.of(EncodeOptions.builder().quality(70).build(),
               EncodeOptions.builder().lossless(true).build())) {
        assertArrayEquals(fileBytes(road.getKey(), rgba, options), road.getValue().encode(rgba, options),
            road.getKey() + ", " + options);
      }
      HostLog.drain();
      IOException tooSmall = assertThrows(IOException.class,
          () -> road.getValue().encode(rgba, EncodeOptions.builder().maxBytes(50).build()), road.getKey());
      assertTrue(tooSmall.getMessage().contains("even quality 0 takes"), tooSmall.getMessage());
    }
    HostLog.drain();
    StillEncoder.encodeToBytes(ByteBuffer.wrap(rgba), SIZE, SIZE, EncodeOptions.defaults());
    assertEquals(List.of(new Record(DEBUG, "Tessary", "encode "), new Record(DEBUG, "Tessary", "" + SIZE),
        new Record(DEBUG, "Tessary", "x"), new Record(DEBUG, "Tessary", "" + SIZE),
        new Record(DEBUG, "Tessary", "\n")), HostLog.drain());

    AnimationEncoder finished = new AnimationEncoder(SIZE, SIZE, EncodeOptions.defaults());
    finished.addFrame(ByteBuffer.wrap(rgba), 40);
    finished.finishToBytes();
    assertThrows(IllegalStateException.class, finished::finishToBytes);
    assertThrows(IllegalStateException.class, () -> finished.finish(new ByteArrayOutputStream()));
    AnimationEncoder empty = new AnimationEncoder(SIZE, SIZE, EncodeOptions.defaults());
    ByteArrayOutputStream nothing = new ByteArrayOutputStream();
    assertThrows(IOException.class, () -> empty.finish(nothing));
    assertEquals(0, nothing.size());
    empty.close();
  }

  /**
   * Metadata set on an encoder comes out byte for byte, for a still (one frame) and an animation,
   * to a file and to memory; with a size target the whole file, metadata included, fits.
   */
  @Test
  void metadataSetOnAnEncoderComesOutWithinTheSizeTarget() throws IOException {
    byte[] icc = new byte[2001];
    for (int i = 0; i < icc.length; i++) icc[i] = (byte) (i * 13);
    byte[] exif = "Exif\0\0II*\0".getBytes(StandardCharsets.ISO_8859_1);
    byte[] xmp = "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>".getBytes(StandardCharsets.UTF_8);
    for (int frames : new int[] {1, 3}) {
      for (long maxBytes : new long[] {0, 4000}) {
        String what = frames + " frames, at most " + maxBytes + " bytes";
        byte[] file;
        try (AnimationEncoder encoder = new AnimationEncoder(SIZE, SIZE, EncodeOptions.builder().maxBytes(maxBytes).build())) {
          encoder.setMetadata(null, null, xmp);
          encoder.setMetadata(icc, exif, xmp);
          for (int i = 0; i < frames; i++) encoder.addFrame(ByteBuffer.wrap(frame(i)), 40);
          file = encoder.finishToBytes();
        }
        if (maxBytes > 0) assertTrue(file.length <= maxBytes, what + ": " + file.length);
        try (Tessary decoder = new Tessary()) {
          WebPInfo info = new WebPInfo();
          decoder.initialize(file, info);
          assertEquals(frames, info.frameCount, what);
          assertArrayEquals(icc, decoder.iccProfile(), what);
          assertArrayEquals(exif, decoder.exifMetadata(), what);
          assertArrayEquals(xmp, decoder.xmpMetadata(), what);
        }
      }
    }
    AnimationEncoder closed = new AnimationEncoder(SIZE, SIZE, EncodeOptions.defaults());
    closed.close();
    assertThrows(IllegalStateException.class, () -> closed.setMetadata(icc, null, null));
  }

  @Test
  void aSizeTargetGivesTheLargestQualityThatFitsOrAClearError() throws IOException {
    Path out = dir.resolve("small.webp");
    byte[] pixels = frame(1);
    ByteBuffer direct = ByteBuffer.allocateDirect(pixels.length).put(pixels).flip();
    StillEncoder.encode(direct, SIZE, SIZE, out.toString(), EncodeOptions.builder().quality(100).build());
    long full = Files.size(out);
    StillEncoder.encode(direct, SIZE, SIZE, out.toString(), EncodeOptions.builder().quality(100).maxBytes(full / 2).build());
    assertTrue(Files.size(out) <= full / 2, Files.size(out) + " bytes");

    Files.write(out, OLD_CONTENT);
    IOException tooSmall = assertThrows(IOException.class,
        () -> StillEncoder.encode(direct, SIZE, SIZE, out.toString(), EncodeOptions.builder().maxBytes(50).build()));
    assertTrue(tooSmall.getMessage().contains("even quality 0 takes"), tooSmall.getMessage());
    assertArrayEquals(OLD_CONTENT, Files.readAllBytes(out));
  }

  @Test
  void failuresAreExceptionsAndKeepTheOldFile() throws Exception {
    Path kept = Files.write(dir.resolve("kept.webp"), OLD_CONTENT);
    Bitmap bitmap = bitmapOf(frame(0), true);
    EncodeOptions options = EncodeOptions.defaults();
    IOException missing = assertThrows(IOException.class,
        () -> StillEncoder.encode(bitmap, dir.resolve("missing/out.webp").toString(), options));
    // In the system's own words.
    assertTrue(missing.getMessage().startsWith("cannot write " + dir.resolve("missing/out.webp") + ": "),
        missing.getMessage());
    if (!OS.WINDOWS.isCurrentOs()) {
      assertTrue(missing.getMessage().endsWith("No such file or directory"), missing.getMessage());
      assertTrue(EncodeTest.make("mkfifo", dir.resolve("fifo").toString()));
      IOException fifo = assertThrows(IOException.class,
          () -> StillEncoder.encode(bitmap, dir.resolve("fifo").toString(), options));
      assertTrue(fifo.getMessage().contains("not a regular file"), fifo.getMessage());
    }
    assertThrows(IllegalArgumentException.class, () -> StillEncoder.encode(bitmap, dir + "/a\0b.webp", options));
    assertThrows(IllegalArgumentException.class,
        () -> StillEncoder.encode(Bitmap.createBitmap(4, 4, Bitmap.Config.RGB_565), kept.toString(), options));
    Bitmap recycled = bitmapOf(frame(0), true);
    recycled.recycle();
    assertThrows(IllegalStateException.class, () -> StillEncoder.encode(recycled, kept.toString(), options));
    assertThrows(IllegalArgumentException.class,
        () -> StillEncoder.encode(ByteBuffer.allocate(10), SIZE, SIZE, kept.toString(), options));
    assertThrows(NullPointerException.class, () -> StillEncoder.encode((Bitmap) null, kept.toString(), options));
    assertArrayEquals(OLD_CONTENT, Files.readAllBytes(kept));
    assertEquals(OS.WINDOWS.isCurrentOs() ? List.of("kept.webp") : List.of("fifo", "kept.webp"), Fixtures.listing(dir));
  }

  @Test
  @DisabledOnOs(value = OS.WINDOWS, disabledReason = "fills the disk with ulimit")
  void aFullDiskIsAnIoExceptionAndKeepsTheOldFile() throws Exception {
    Path out = Files.write(dir.resolve("intact.webp"), OLD_CONTENT);
    String output = EncodeInChild.runOnAFullDisk(out, "options");
    assertTrue(output.contains("IOException") && output.contains("File too large"), output);
    assertArrayEquals(OLD_CONTENT, Files.readAllBytes(out));
    assertEquals(List.of("intact.webp"), Fixtures.listing(dir));
  }

  // ------------------------------------------------------------ animations

  @Test
  void losslessAnimationsComeBackExactlyWithTheirDurationsAndLoopCount() throws IOException {
    Path out = dir.resolve("sticker.webp");
    int[] durations = {40, 0, 120, 70, 33};
    EncodeOptions options = EncodeOptions.builder().lossless(true).loopCount(3).build();
    try (AnimationEncoder encoder = new AnimationEncoder(SIZE, SIZE, options)) {
      for (int i = 0; i < durations.length; i++) {
        if (i % 2 == 0) {
          encoder.addFrame(bitmapOf(frame(i), false), durations[i]);
        } else {
          encoder.addFrame(ByteBuffer.wrap(frame(i)), durations[i]);
        }
      }
      assertEquals(5, encoder.frameCount());
      encoder.finish(out.toString());
    }
    Decoded decoded = decode(out);
    assertEquals(3, decoded.info().loopCount);
    int end = 0;
    for (int i = 0; i < durations.length; i++) {
      end += durations[i];
      assertArrayEquals(visible(frame(i)), visible(decoded.frames().get(i)), "frame " + i);
      assertEquals(end, decoded.endTimes().get(i), "frame " + i);
    }
    List<Record> records = HostLog.drain();
    assertTrue(records.contains(new Record(DEBUG, "Tessary", "write animation ")), records.toString());
    assertTrue(records.contains(new Record(DEBUG, "Tessary", " frames ")), records.toString());
  }

  @Test
  void lossyAnimationsStayCloseAndMeetTheirSizeTarget() throws IOException {
    Path full = dir.resolve("full.webp");
    Path small = dir.resolve("small.webp");
    for (Path out : List.of(full, small)) {
      long target = out == full ? 0 : Files.size(full) * 2 / 3;
      try (AnimationEncoder encoder =
          new AnimationEncoder(SIZE, SIZE, EncodeOptions.builder().quality(90).maxBytes(target).build())) {
        for (int i = 0; i < 6; i++) encoder.addFrame(bitmapOf(frame(i), true), 50);
        encoder.finish(out.toString());
      }
    }
    assertTrue(Files.size(small) <= Files.size(full) * 2 / 3);
    Decoded decoded = decode(full);
    for (int i = 0; i < 6; i++) {
      double psnr = Fixtures.colourPsnr(visible(frame(i)), visible(decoded.frames().get(i)));
      assertTrue(psnr > 30, "frame " + i + ": " + psnr + " dB");
    }
  }

  @Test
  void misuseIsRefusedClearly() throws IOException {
    Limits.setPixelBudget(100);
    assertThrows(IllegalArgumentException.class, () -> new AnimationEncoder(11, 10, EncodeOptions.defaults()));
    Limits.setPixelBudget(1L << 26);
    assertThrows(IllegalArgumentException.class, () -> new AnimationEncoder(0, 10, EncodeOptions.defaults()));
    assertThrows(IllegalArgumentException.class, () -> new AnimationEncoder(16384, 1, EncodeOptions.defaults()));

    AnimationEncoder encoder = new AnimationEncoder(SIZE, SIZE, EncodeOptions.defaults());
    Bitmap other = Bitmap.createBitmap(SIZE + 1, SIZE, Bitmap.Config.ARGB_8888);
    IllegalArgumentException size = assertThrows(IllegalArgumentException.class, () -> encoder.addFrame(other, 10));
    assertTrue(size.getMessage().contains("does not fit the 40 x 40 canvas"), size.getMessage());
    assertThrows(IllegalArgumentException.class, () -> encoder.addFrame(bitmapOf(frame(0), true), -1));
    assertThrows(IllegalArgumentException.class, () -> encoder.addFrame(bitmapOf(frame(0), true), 1 << 24));
    assertThrows(IllegalArgumentException.class, () -> encoder.addFrame(ByteBuffer.allocate(8), 10));
    IOException empty = assertThrows(IOException.class, () -> encoder.finish(dir.resolve("x.webp").toString()));
    assertTrue(empty.getMessage().contains("a frame at least"), empty.getMessage());

    encoder.addFrame(bitmapOf(frame(0), true), 10);
    encoder.finish(dir.resolve("one.webp").toString());
    List<Consumer<AnimationEncoder>> afterwards =
        List.of(
            e -> uncheck(() -> e.addFrame(bitmapOf(frame(0), true), 10)),
            e -> uncheck(() -> e.finish(dir.resolve("again.webp").toString())));
    for (Consumer<AnimationEncoder> call : afterwards) {
      assertThrows(IllegalStateException.class, () -> call.accept(encoder));
    }
    encoder.close();
    encoder.close();
    AnimationEncoder closed = new AnimationEncoder(SIZE, SIZE, EncodeOptions.defaults());
    closed.close();
    assertThrows(IllegalStateException.class, () -> closed.addFrame(ByteBuffer.wrap(frame(0)), 10));
  }

  interface IoCall {
    void run() throws IOException;
  }

  static void uncheck(IoCall call) {
    try {
      call.run();
    } catch (IOException e) {
      throw new AssertionError(e);
    }
  }

  @Test
  void droppedEncodersAreFreedWithoutClose() throws Exception {
    int before = AnimationEncoder.liveEncoders();
    for (int i = 0; i < 50; i++) {
      AnimationEncoder dropped = new AnimationEncoder(SIZE, SIZE, EncodeOptions.defaults());
      dropped.addFrame(ByteBuffer.wrap(frame(0)), 10);
    }
    assertTrue(AnimationEncoder.liveEncoders() >= before + 50);
    for (int attempt = 0; attempt < 300 && AnimationEncoder.liveEncoders() > before; attempt++) {
      System.gc();
      Thread.sleep(20);
    }
    assertEquals(before, AnimationEncoder.liveEncoders());
  }
}
