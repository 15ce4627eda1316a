package com.brackwell.tessary;

import static com.brackwell.tessary.host.HostLog.DEBUG;
import static com.brackwell.tessary.host.HostLog.WARN;
import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.brackwell.tessary.host.HostLog;
import com.brackwell.tessary.host.HostLog.Record;
import java.nio.ByteBuffer;
import java.util.Arrays;
import java.util.List;
import java.util.function.Consumer;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.condition.DisabledOnOs;
import org.junit.jupiter.api.condition.OS;
import org.junit.jupiter.api.extension.ExtendWith;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import org.junit.jupiter.params.provider.ValueSource;

@ExtendWith(CapturedLog.class)
class DecodeTest {
  private static final byte CANARY = (byte) 0xA5;

  /** The eight fields in the order the library writes them. */
  static int[] fields(WebPInfo info) {
    return new int[] {
      info.canvasWidth, info.canvasHeight, info.width, info.height,
      info.backgroundColor, info.loopCount, info.frameCount, info.timeStamp
    };
  }

  static WebPInfo sentinelInfo() {
    WebPInfo info = new WebPInfo();
    info.canvasWidth = info.canvasHeight = info.width = info.height = 99;
    info.backgroundColor = info.loopCount = info.frameCount = info.timeStamp = 99;
    return info;
  }

  static ByteBuffer canaryBuffer(int size) {
    ByteBuffer buffer = ByteBuffer.allocateDirect(size);
    for (int i = 0; i < size; i++) buffer.put(i, CANARY);
    return buffer;
  }

  static byte[] contents(ByteBuffer buffer) {
    byte[] bytes = new byte[buffer.capacity()];
    buffer.get(0, bytes);
    return bytes;
  }

  static boolean untouched(ByteBuffer buffer) {
    for (byte b : contents(buffer)) {
      if (b != CANARY) return false;
    }
    return true;
  }

  static List<Record> records(int priority, String tag, String... texts) {
    return Arrays.stream(texts).map(text -> new Record(priority, tag, text)).toList();
  }

  @Test
  void stillImageDeliversItsPictureOnce() {
    try (Tessary decoder = new Tessary()) {
      WebPInfo info = sentinelInfo();
      decoder.initialize(Fixtures.still(), info);
      assertEquals(
          records(DEBUG, "WebPInternal", "normal webp width*height ", "37", "*", "23"),
          HostLog.drain());
      assertArrayEquals(new int[] {37, 23, 0, 0, Fixtures.NO_BACKGROUND, 1, 1, 0}, fields(info));

      assertTrue(decoder.hasNextFrame());
      assertTrue(decoder.hasNextFrame());
      ByteBuffer frame = Tessary.allocateFrameBuffer(info);
      decoder.nextFrame(frame, info);
      assertArrayEquals(Fixtures.stillPixels(), contents(frame));
      assertArrayEquals(new int[] {37, 23, 37, 23, Fixtures.NO_BACKGROUND, 1, 1, 0}, fields(info));
      assertFalse(decoder.hasNextFrame());

      ByteBuffer again = canaryBuffer(frame.capacity());
      decoder.nextFrame(again, info);
      assertTrue(untouched(again));
      assertFalse(decoder.hasNextFrame());
      assertEquals(List.of(), HostLog.drain());
    }
  }

  @ParameterizedTest(name = "loop count {0}: {1} frames, stops: {2}")
  @CsvSource({"3, 12, true", "1, 4, true", "0, 9, false"})
  void animationLoopsByItsLoopCount(int loopCount, int deliveries, boolean stops) {
    try (Tessary decoder = new Tessary()) {
      WebPInfo info = sentinelInfo();
      decoder.initialize(Fixtures.animation(loopCount), info);
      assertEquals(records(DEBUG, "WebPInternal", "animation webp\n"), HostLog.drain());
      assertArrayEquals(
          new int[] {24, 16, 0, 0, Fixtures.NO_BACKGROUND, loopCount, 4, 0}, fields(info));

      ByteBuffer frame = Tessary.allocateFrameBuffer(info);
      for (int i = 0; i < deliveries; i++) {
        assertTrue(decoder.hasNextFrame(), "before delivery " + (i + 1));
        decoder.nextFrame(frame, info);
        assertArrayEquals(Fixtures.animationPixels(i % 4), contents(frame), "delivery " + (i + 1));
        int[] expected = {24, 16, 24, 16, Fixtures.NO_BACKGROUND, loopCount, 4, Fixtures.ANIM_END_TIMES[i % 4]};
        assertArrayEquals(expected, fields(info), "delivery " + (i + 1));
      }

      List<Record> log = HostLog.drain();
      if (stops) {
        assertEquals(
            records(WARN, "WebPInternal", "animation stop loop ", "" + loopCount, " frame count ", "4"),
            log);
        assertFalse(decoder.hasNextFrame());
        ByteBuffer after = canaryBuffer(frame.capacity());
        decoder.nextFrame(after, info);
        assertTrue(untouched(after));
      } else {
        assertEquals(List.of(), log);
        assertTrue(decoder.hasNextFrame());
      }
    }
  }

  @ParameterizedTest(name = "{0}")
  @ValueSource(strings = {"empty", "null", "not webp", "truncated"})
  void unparsableBytesGiveZeroInfoAndNoFrames(String kind) {
    byte[] still = Fixtures.still();
    byte[] bytes =
        switch (kind) {
          case "empty" -> new byte[0];
          case "null" -> null;
          case "not webp" -> "GIF89a, certainly not a WebP image".getBytes();
          default -> Arrays.copyOf(still, still.length / 2);
        };
    Tessary decoder = new Tessary();
    WebPInfo info = sentinelInfo();
    decoder.initialize(bytes, info);
    assertArrayEquals(new int[8], fields(info));
    assertFalse(decoder.hasNextFrame());
    ByteBuffer frame = canaryBuffer(64);
    decoder.nextFrame(frame, info);
    assertTrue(untouched(frame));
    assertArrayEquals(new int[8], fields(info));
    decoder.release();
    assertFalse(decoder.hasNextFrame());
    // One debug record says why, and nothing louder.
    List<HostLog.Record> records = HostLog.drain();
    assertEquals(3, records.size(), records.toString());
    assertEquals("image refused: ", records.get(0).text());
    assertTrue(records.stream().allMatch(r -> r.priority() == HostLog.DEBUG), records.toString());
  }

  @ParameterizedTest(name = "{0}")
  @ValueSource(strings = {"never initialized", "released", "released twice"})
  void objectWithoutDecoderDoesNothing(String state) {
    Tessary decoder = new Tessary();
    if (!state.equals("never initialized")) {
      decoder.initialize(Fixtures.still(), new WebPInfo());
      decoder.release();
    }
    if (state.equals("released twice")) decoder.release();

    assertFalse(decoder.hasNextFrame());
    WebPInfo info = sentinelInfo();
    ByteBuffer frame = canaryBuffer(Fixtures.STILL_WIDTH * Fixtures.STILL_HEIGHT * 4);
    decoder.nextFrame(frame, info);
    assertTrue(untouched(frame));
    assertArrayEquals(fields(sentinelInfo()), fields(info));
    decoder.release();
  }

  @Test
  void bufferThatIsNotDirectReceivesNothingButTheFrameCounts() {
    try (Tessary decoder = new Tessary()) {
      WebPInfo info = new WebPInfo();
      decoder.initialize(Fixtures.animation(1), info);
      ByteBuffer heap = ByteBuffer.allocate((int) info.frameBytes());
      decoder.nextFrame(heap, info);
      assertArrayEquals(new byte[heap.capacity()], heap.array());
      assertEquals(Fixtures.ANIM_END_TIMES[0], info.timeStamp);
      assertEquals(24, info.width);

      ByteBuffer direct = Tessary.allocateFrameBuffer(info);
      decoder.nextFrame(direct, info);
      assertArrayEquals(Fixtures.animationPixels(1), contents(direct));
      assertEquals(Fixtures.ANIM_END_TIMES[1], info.timeStamp);
    }
  }

  @ParameterizedTest(name = "{0}, {1} bytes short")
  @CsvSource({"still, 1", "still, 3303", "animation, 1", "animation, 1435"})
  void shortDirectBufferReceivesOnlyWhatFits(String kind, int bytesShort) {
    boolean still = kind.equals("still");
    try (Tessary decoder = new Tessary()) {
      WebPInfo info = new WebPInfo();
      decoder.initialize(still ? Fixtures.still() : Fixtures.animation(0), info);
      byte[] expected = still ? Fixtures.stillPixels() : Fixtures.animationPixels(0);
      ByteBuffer frame = canaryBuffer(expected.length - bytesShort);
      decoder.nextFrame(frame, info);
      assertArrayEquals(Arrays.copyOf(expected, frame.capacity()), contents(frame));
    }
  }

  @Test
  void interleavedObjectsKeepTheirOwnDecoders() {
    try (Tessary still = new Tessary();
        Tessary animation = new Tessary()) {
      WebPInfo stillInfo = new WebPInfo();
      WebPInfo animationInfo = new WebPInfo();
      still.initialize(Fixtures.still(), stillInfo);
      animation.initialize(Fixtures.animation(1), animationInfo);
      ByteBuffer stillFrame = Tessary.allocateFrameBuffer(stillInfo);
      ByteBuffer animationFrame = Tessary.allocateFrameBuffer(animationInfo);

      animation.nextFrame(animationFrame, animationInfo);
      still.nextFrame(stillFrame, stillInfo);
      animation.nextFrame(animationFrame, animationInfo);

      assertArrayEquals(Fixtures.stillPixels(), contents(stillFrame));
      assertArrayEquals(Fixtures.animationPixels(1), contents(animationFrame));
      assertFalse(still.hasNextFrame());
      assertTrue(animation.hasNextFrame());
      still.release();
      assertTrue(animation.hasNextFrame());
    }
  }

  @Test
  void secondInitializeReplacesTheImage() {
    try (Tessary decoder = new Tessary()) {
      WebPInfo info = new WebPInfo();
      decoder.initialize(Fixtures.animation(3), info);
      decoder.nextFrame(Tessary.allocateFrameBuffer(info), info);

      decoder.initialize(Fixtures.still(), info);
      assertArrayEquals(new int[] {37, 23, 0, 0, Fixtures.NO_BACKGROUND, 1, 1, 0}, fields(info));
      assertTrue(decoder.hasNextFrame());
      ByteBuffer frame = Tessary.allocateFrameBuffer(info);
      decoder.nextFrame(frame, info);
      assertArrayEquals(Fixtures.stillPixels(), contents(frame));
      assertFalse(decoder.hasNextFrame());
    }
  }

  @Test
  void seekDeliversAnyFrameOfThePassForwardsAndBackwards() {
    try (Tessary decoder = new Tessary()) {
      WebPInfo info = new WebPInfo();
      decoder.initialize(Fixtures.animation(1), info);
      ByteBuffer frame = Tessary.allocateFrameBuffer(info);
      for (int index : new int[] {2, 0, 3, 1, 1, 3}) {
        decoder.seekToFrame(index);
        assertTrue(decoder.hasNextFrame());
        decoder.nextFrame(frame, info);
        assertArrayEquals(Fixtures.animationPixels(index), contents(frame), "frame " + index);
        assertEquals(Fixtures.ANIM_END_TIMES[index], info.timeStamp);
      }
      // The last frame ended the only pass; a seek reopens it.
      assertFalse(decoder.hasNextFrame());
      HostLog.drain();
      decoder.seekToFrame(2);
      decoder.nextFrame(frame, info);
      decoder.nextFrame(frame, info);
      assertArrayEquals(Fixtures.animationPixels(3), contents(frame));
      assertFalse(decoder.hasNextFrame());
      assertEquals(records(WARN, "WebPInternal", "animation stop loop ", "1", " frame count ", "4"), HostLog.drain());
    }
  }

  @ParameterizedTest(name = "loop count {0}")
  @ValueSource(ints = {1, 3})
  void nextFrameWithoutInfoDeliversTheSameFramesAndAnswersTheirEndTimes(int loopCount) {
    try (Tessary decoder = new Tessary()) {
      decoder.initialize(Fixtures.animation(loopCount), new WebPInfo());
      HostLog.drain();
      ByteBuffer frame = ByteBuffer.allocateDirect(Fixtures.ANIM_WIDTH * Fixtures.ANIM_HEIGHT * 4 + 8);
      for (int i = 0; i < 4 * loopCount; i++) {
        assertEquals(Fixtures.ANIM_END_TIMES[i % 4], decoder.nextFrame(frame), "delivery " + (i + 1));
        assertArrayEquals(
            Fixtures.animationPixels(i % 4),
            Arrays.copyOf(contents(frame), Fixtures.ANIM_WIDTH * Fixtures.ANIM_HEIGHT * 4));
      }
      assertEquals(
          records(WARN, "WebPInternal", "animation stop loop ", "" + loopCount, " frame count ", "4"),
          HostLog.drain());
      assertEquals(-1, decoder.nextFrame(frame));
      assertFalse(decoder.hasNextFrame());
      // Both forms take from the same decoder.
      decoder.seekToFrame(3);
      WebPInfo info = new WebPInfo();
      decoder.nextFrame(frame, info);
      assertEquals(280, info.timeStamp);
    }
  }

  @ParameterizedTest(name = "{0}")
  @ValueSource(strings = {"still", "not webp"})
  void nextFrameWithoutInfoOnAStillOrUnparsableBytes(String kind) {
    try (Tessary decoder = new Tessary()) {
      boolean still = kind.equals("still");
      decoder.initialize(still ? Fixtures.still() : "not webp".getBytes(), null);
      ByteBuffer frame = canaryBuffer(Fixtures.STILL_WIDTH * Fixtures.STILL_HEIGHT * 4);
      if (still) {
        assertEquals(0, decoder.nextFrame(frame));
        assertArrayEquals(Fixtures.stillPixels(), contents(frame));
      }
      ByteBuffer after = canaryBuffer(frame.capacity());
      assertEquals(-1, decoder.nextFrame(after));
      assertTrue(untouched(after));
    }
  }

  @Test
  void nextFrameWithoutInfoRefusesMisuseAndKeepsTheFrame() {
    Tessary decoder = new Tessary();
    int frameBytes = Fixtures.ANIM_WIDTH * Fixtures.ANIM_HEIGHT * 4;
    ByteBuffer frame = ByteBuffer.allocateDirect(frameBytes);
    assertThrows(IllegalStateException.class, () -> decoder.nextFrame(frame));
    decoder.initialize(Fixtures.animation(0), null);
    assertThrows(NullPointerException.class, () -> decoder.nextFrame(null));
    for (ByteBuffer bad :
        List.of(
            ByteBuffer.allocate(frameBytes),
            ByteBuffer.allocateDirect(frameBytes).asReadOnlyBuffer(),
            canaryBuffer(frameBytes - 1))) {
      IllegalArgumentException error =
          assertThrows(IllegalArgumentException.class, () -> decoder.nextFrame(bad), bad.toString());
      if (bad.isDirect() && !bad.isReadOnly()) {
        assertTrue(error.getMessage().contains(frameBytes + " bytes"), error.getMessage());
        assertTrue(untouched(bad));
      }
    }
    assertEquals(Fixtures.ANIM_END_TIMES[0], decoder.nextFrame(frame));
    assertArrayEquals(Fixtures.animationPixels(0), contents(frame));
    decoder.release();
    assertThrows(IllegalStateException.class, () -> decoder.nextFrame(frame));
  }

  @Test
  void seekOnAStillDeliversItsPictureAgain() {
    try (Tessary decoder = new Tessary()) {
      WebPInfo info = new WebPInfo();
      decoder.initialize(Fixtures.still(), info);
      ByteBuffer frame = Tessary.allocateFrameBuffer(info);
      decoder.nextFrame(frame, info);
      assertFalse(decoder.hasNextFrame());
      decoder.seekToFrame(0);
      ByteBuffer again = canaryBuffer(frame.capacity());
      decoder.nextFrame(again, info);
      assertArrayEquals(Fixtures.stillPixels(), contents(again));
    }
  }

  @Test
  void seekOutsideTheImageOrWithoutOneThrows() {
    Tessary decoder = new Tessary();
    assertThrows(IllegalStateException.class, () -> decoder.seekToFrame(0));
    WebPInfo info = new WebPInfo();
    decoder.initialize(Fixtures.animation(0), info);
    for (int index : new int[] {-1, 4, Integer.MAX_VALUE, Integer.MIN_VALUE}) {
      IllegalArgumentException error =
          assertThrows(IllegalArgumentException.class, () -> decoder.seekToFrame(index), "frame " + index);
      assertTrue(error.getMessage().contains("has 4"), error.getMessage());
    }
    // Nothing changed: the first frame is still the next.
    ByteBuffer frame = Tessary.allocateFrameBuffer(info);
    decoder.nextFrame(frame, info);
    assertArrayEquals(Fixtures.animationPixels(0), contents(frame));
    decoder.initialize("not webp".getBytes(), info);
    assertThrows(IllegalArgumentException.class, () -> decoder.seekToFrame(0));
    decoder.release();
    assertThrows(IllegalStateException.class, () -> decoder.seekToFrame(0));
  }

  @Test
  void versionReportCarriesLibwebpsVersions() {
    Tessary.checkWebPVersion();
    List<Integer> versions = Fixtures.webpVersions();
    assertEquals(
        records(DEBUG, "Tessary", "mux ", "" + versions.get(0), ", demux ", "" + versions.get(1),
            ", decoder ", "" + versions.get(2)),
        HostLog.drain());
  }

  // ------------------------------------------------------------ misuse

  /** An info class with only some of the eight fields. */
  static class PartialInfo {
    public int canvasWidth;
    public int canvasHeight;
    public int width;
  }

  /** Info fields inherited from a superclass count as well. */
  static class DerivedInfo extends WebPInfo {}

  static class ThrowingHashCode extends Tessary {
    @Override
    public int hashCode() {
      throw new IllegalStateException("no key today");
    }
  }

  @Test
  void infoWithoutAllFieldsRaisesTheVmsErrorAndRegistersNothing() {
    Tessary decoder = new Tessary();
    PartialInfo info = new PartialInfo();
    NoSuchFieldError error =
        assertThrows(NoSuchFieldError.class, () -> decoder.initialize(Fixtures.still(), info));
    assertTrue(error.getMessage().endsWith(".height I"), error.getMessage());
    assertEquals(37, info.canvasWidth);
    assertFalse(decoder.hasNextFrame());
  }

  @Test
  void nextFrameWithPartialInfoDeliversThenRaises() {
    try (Tessary decoder = new Tessary()) {
      decoder.initialize(Fixtures.still(), null);
      ByteBuffer frame = canaryBuffer(Fixtures.stillPixels().length);
      assertThrows(NoSuchFieldError.class, () -> decoder.nextFrame(frame, new PartialInfo()));
      assertArrayEquals(Fixtures.stillPixels(), contents(frame));
    }
  }

  @Test
  void inheritedInfoFieldsAreFilled() {
    try (Tessary decoder = new Tessary()) {
      DerivedInfo info = new DerivedInfo();
      decoder.initialize(Fixtures.still(), info);
      assertEquals(37, info.canvasWidth);
    }
  }

  @Test
  void hashCodeThatThrowsReachesTheCaller() {
    Tessary decoder = new ThrowingHashCode();
    List<Consumer<Tessary>> calls =
        List.of(
            d -> d.initialize(Fixtures.still(), new WebPInfo()),
            Tessary::hasNextFrame,
            d -> d.nextFrame(ByteBuffer.allocateDirect(16), new WebPInfo()),
            Tessary::release);
    for (Consumer<Tessary> call : calls) {
      IllegalStateException error =
          assertThrows(IllegalStateException.class, () -> call.accept(decoder));
      assertEquals("no key today", error.getMessage());
    }
  }

  @Test
  void nullInfoAndNullBufferAreLeftAlone() {
    try (Tessary decoder = new Tessary()) {
      decoder.initialize(Fixtures.animation(1), null);
      assertTrue(decoder.hasNextFrame());
      decoder.nextFrame(null, null);
      WebPInfo info = new WebPInfo();
      ByteBuffer frame = Tessary.allocateFrameBuffer(fieldsOfAnimation());
      decoder.nextFrame(frame, info);
      assertArrayEquals(Fixtures.animationPixels(1), contents(frame));
      assertEquals(Fixtures.ANIM_END_TIMES[1], info.timeStamp);
    }
  }

  private static WebPInfo fieldsOfAnimation() {
    WebPInfo info = new WebPInfo();
    info.canvasWidth = Fixtures.ANIM_WIDTH;
    info.canvasHeight = Fixtures.ANIM_HEIGHT;
    return info;
  }

  /**
   * ARGB ints are the buffer road's frames, pixel for pixel, for stills (lossy, lossless,
   * translucent) and animations, at full size and at a target size, in an array at an offset with
   * padded rows whose padding stays as it was; the end times are the buffer road's.
   */
  @ParameterizedTest
  @CsvSource({"still.webp, 0", "translucent.webp, 0", "anim-loop1.webp, 0", "large-animation.webp, 0",
      "large-still.webp, 0", "still.webp, 2", "large-animation.webp, 3"})
  void argbIntsAreTheBufferFrames(String name, int shrink) {
    byte[] image = Fixtures.bytes(name);
    try (Tessary bytes = new Tessary(); Tessary ints = new Tessary()) {
      WebPInfo info = new WebPInfo();
      bytes.initialize(image, info);
      ints.initialize(image, null);
      if (shrink > 0) {
        int width = info.canvasWidth / shrink;
        int height = info.canvasHeight / shrink;
        bytes.setTargetSize(width, height, info);
        ints.setTargetSize(width, height, null);
      }
      int width = info.canvasWidth;
      int height = info.canvasHeight;
      int offset = 5;
      int stride = width + 3;
      int[] argb = new int[offset + height * stride + 2];
      ByteBuffer frame = Tessary.allocateFrameBuffer(info);
      // One pass: an animation may loop for ever.
      int frames = 0;
      for (int end; frames < info.frameCount && (end = bytes.nextFrame(frame)) >= 0; frames++) {
        Arrays.fill(argb, 0x5A5A5A5A);
        assertEquals(end, ints.nextFrame(argb, offset, stride), "frame " + frames);
        for (int i = 0; i < argb.length; i++) {
          int x = (i - offset) % stride;
          int y = (i - offset) / stride;
          if (i < offset || x >= width || y >= height) {
            assertEquals(0x5A5A5A5A, argb[i], "outside the frame at " + i);
            continue;
          }
          int at = (y * width + x) * 4;
          int expected = (frame.get(at + 3) & 0xff) << 24 | (frame.get(at) & 0xff) << 16
              | (frame.get(at + 1) & 0xff) << 8 | (frame.get(at + 2) & 0xff);
          if (argb[i] != expected) {
            throw new AssertionError(String.format("frame %d, pixel %d, %d: %08x, not %08x", frames, x, y, argb[i], expected));
          }
        }
      }
      assertEquals(info.frameCount, frames);
    }
  }

  @Test
  void argbIntsRefuseAnArrayTheFrameDoesNotFit() {
    try (Tessary decoder = new Tessary()) {
      assertThrows(IllegalStateException.class, () -> decoder.nextFrame(new int[1], 0, 1));
      WebPInfo info = new WebPInfo();
      decoder.initialize(Fixtures.still(), info);
      int width = info.canvasWidth;
      int pixels = width * info.canvasHeight;
      assertThrows(NullPointerException.class, () -> decoder.nextFrame((int[]) null, 0, width));
      for (int[] offsetAndStride : new int[][] {{0, width - 1}, {1, width}, {-1, width},
          {0, Integer.MAX_VALUE}, {Integer.MAX_VALUE, width}}) {
        IllegalArgumentException refused = assertThrows(IllegalArgumentException.class,
            () -> decoder.nextFrame(new int[pixels], offsetAndStride[0], offsetAndStride[1]));
        assertTrue(refused.getMessage().contains("does not fit an array of " + pixels), refused.getMessage());
      }
      assertTrue(decoder.nextFrame(new int[pixels], 0, width) >= 0, "the refusals used no frame up");
      decoder.initialize(new byte[] {1, 2, 3}, null);
      assertEquals(-1, decoder.nextFrame(new int[4], 0, 1));
    }
  }

  /**
   * The frame table, without decoding, gives the end times that delivering reports, on every
   * fixture; a still is one frame over the canvas; compression and alpha are the file's.
   */
  @Test
  void theFrameTableIsWhatDecodingReports() throws java.io.IOException {
    for (String name : List.of("still.webp", "translucent.webp", "anim-loop1.webp", "large-animation.webp",
        "long-animation.webp", "large-still.webp")) {
      try (Tessary decoder = new Tessary()) {
        WebPInfo info = new WebPInfo();
        decoder.initialize(Fixtures.bytes(name), info);
        List<WebPFrame> table = decoder.frameTable();
        assertEquals(info.frameCount, table.size(), name);
        assertTrue(table.get(0).isKeyFrame(), name);
        int previousEnd = 0;
        for (int i = 0; i < table.size(); i++) {
          WebPFrame frame = table.get(i);
          assertEquals(decoder.nextFrame(ByteBuffer.allocateDirect(info.canvasWidth * info.canvasHeight * 4)),
              frame.endTimeMs(), name + " frame " + i);
          assertEquals(frame.endTimeMs() - previousEnd, frame.durationMs(), name + " frame " + i);
          assertTrue(frame.x() + frame.width() <= info.canvasWidth && frame.y() + frame.height() <= info.canvasHeight);
          previousEnd = frame.endTimeMs();
        }
        if (info.frameCount == 1) {
          assertEquals(List.of(info.canvasWidth, info.canvasHeight, 0),
              List.of(table.get(0).width(), table.get(0).height(), table.get(0).durationMs()), name);
        }
      }
    }
    ByteBuffer opaque = ByteBuffer.allocateDirect(8 * 8 * 4);
    for (int i = 3; i < opaque.capacity(); i += 4) opaque.put(i, (byte) 255);
    for (boolean lossless : new boolean[] {false, true}) {
      byte[] still = StillEncoder.encodeToBytes(opaque, 8, 8, EncodeOptions.builder().lossless(lossless).build());
      try (Tessary decoder = new Tessary()) {
        decoder.initialize(still, null);
        WebPFrame frame = decoder.frameTable().get(0);
        assertEquals(lossless, frame.isLossless(), frame.toString());
        assertFalse(frame.hasAlpha(), frame.toString());
      }
    }
    try (Tessary decoder = new Tessary()) {
      assertThrows(IllegalStateException.class, decoder::frameTable);
      decoder.initialize(new byte[] {1, 2, 3}, null);
      assertEquals(List.of(), decoder.frameTable());
    }
  }

  /**
   * Browser timing counts frames of 10 ms or less as 100 ms in every end time and in the frame
   * table, from the next delivery on, and only when asked.
   */
  @Test
  void browserTimingCountsShortFramesAsBrowsersShowThem() throws java.io.IOException {
    int[] durations = {0, 10, 11, 100, 1};
    byte[] animation;
    try (AnimationEncoder encoder = new AnimationEncoder(8, 8, EncodeOptions.builder().lossless(true).build())) {
      for (int i = 0; i < durations.length; i++) {
        ByteBuffer frame = ByteBuffer.allocateDirect(8 * 8 * 4);
        for (int p = 0; p < 64; p++) frame.putInt(p * 4, 0x102030FF + i * 0x10000000);
        encoder.addFrame(frame, durations[i]);
      }
      animation = encoder.finishToBytes();
    }
    try (Tessary decoder = new Tessary()) {
      assertThrows(IllegalStateException.class, () -> decoder.setBrowserFrameTiming(true));
      WebPInfo info = new WebPInfo();
      decoder.initialize(animation, info);
      ByteBuffer frame = Tessary.allocateFrameBuffer(info);
      assertEquals(List.of(0, 10, 21, 121, 122), endTimes(decoder.frameTable()));
      assertEquals(0, decoder.nextFrame(frame));
      decoder.setBrowserFrameTiming(true);
      assertEquals(List.of(100, 200, 211, 311, 411), endTimes(decoder.frameTable()));
      assertEquals(List.of(100, 100, 11, 100, 100),
          decoder.frameTable().stream().map(WebPFrame::durationMs).collect(java.util.stream.Collectors.toList()));
      assertEquals(200, decoder.nextFrame(frame));
      decoder.nextFrame(frame, info);
      assertEquals(211, info.timeStamp);
      decoder.setBrowserFrameTiming(false);
      assertEquals(121, decoder.nextFrame(frame));
    }
    try (Tessary still = new Tessary()) {
      still.initialize(Fixtures.still(), null);
      still.setBrowserFrameTiming(true);
      assertEquals(0, still.nextFrame(ByteBuffer.allocateDirect(37 * 23 * 4)));
      assertEquals(0, still.frameTable().get(0).durationMs());
    }
  }

  static List<Integer> endTimes(List<WebPFrame> table) {
    return table.stream().map(WebPFrame::endTimeMs).collect(java.util.stream.Collectors.toList());
  }

  /**
   * ICC, EXIF and XMP, set by libwebp's webpmux on a still and on an animation, read back byte for
   * byte as webpmux gets them; absent ones are null; tessary info lists them with their sizes.
   */
  @Test
  @DisabledOnOs(value = OS.WINDOWS, disabledReason = "compares with libwebp's own tools, which the Linux build makes")
  void metadataChunksAreWhatWebpmuxSetAndGets() throws Exception {
    java.nio.file.Path dir = java.nio.file.Files.createTempDirectory("metadata");
    java.util.Map<String, byte[]> chunks = new java.util.LinkedHashMap<>();
    chunks.put("icc", new byte[3144]);
    chunks.put("exif", "Exif\0\0MM\0*\0\0\0\bsome camera".getBytes(java.nio.charset.StandardCharsets.ISO_8859_1));
    chunks.put("xmp", "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>".getBytes(java.nio.charset.StandardCharsets.UTF_8));
    for (int i = 0; i < 3144; i++) chunks.get("icc")[i] = (byte) (i * 31);
    ByteBuffer pixels = ByteBuffer.allocateDirect(8 * 8 * 4);
    byte[] still = StillEncoder.encodeToBytes(pixels, 8, 8, EncodeOptions.defaults());
    byte[] animation;
    try (AnimationEncoder encoder = new AnimationEncoder(8, 8, EncodeOptions.defaults())) {
      encoder.addFrame(pixels, 50);
      encoder.addFrame(ByteBuffer.allocateDirect(8 * 8 * 4).put(0, (byte) 200), 50);
      animation = encoder.finishToBytes();
    }
    for (byte[] image : List.of(still, animation)) {
      java.nio.file.Path file = java.nio.file.Files.write(dir.resolve("in.webp"), image);
      for (java.util.Map.Entry<String, byte[]> chunk : chunks.entrySet()) {
        java.nio.file.Path data = java.nio.file.Files.write(dir.resolve(chunk.getKey()), chunk.getValue());
        java.nio.file.Path out = dir.resolve("out.webp");
        run("webpmux", "-set", chunk.getKey(), data.toString(), file.toString(), "-o", out.toString());
        java.nio.file.Files.move(out, file, java.nio.file.StandardCopyOption.REPLACE_EXISTING);
      }
      byte[] withMetadata = java.nio.file.Files.readAllBytes(file);
      try (Tessary decoder = new Tessary()) {
        decoder.initialize(withMetadata, null);
        byte[][] read = {decoder.iccProfile(), decoder.exifMetadata(), decoder.xmpMetadata()};
        int k = 0;
        for (String kind : chunks.keySet()) {
          java.nio.file.Path got = dir.resolve(kind + ".got");
          run("webpmux", "-get", kind, file.toString(), "-o", got.toString());
          assertArrayEquals(java.nio.file.Files.readAllBytes(got), read[k], kind);
          assertArrayEquals(chunks.get(kind), read[k++], kind);
        }
      }
      try (Tessary plain = new Tessary()) {
        plain.initialize(image, null);
        assertEquals(null, plain.iccProfile());
        assertEquals(null, plain.exifMetadata());
        assertEquals(null, plain.xmpMetadata());
      }
      String listed = "  metadata     ICC 3144 bytes, EXIF " + chunks.get("exif").length + " bytes, XMP "
          + chunks.get("xmp").length + " bytes\n";
      assertTrue(CliTest.run("info", file.toString()).out().contains(listed));
      // Encoded again, the metadata stays unless it is stripped.
      java.nio.file.Path again = dir.resolve("again.webp");
      assertEquals(0, CliTest.run("encode", file.toString(), again.toString()).status());
      try (Tessary decoder = new Tessary()) {
        decoder.initialize(java.nio.file.Files.readAllBytes(again), null);
        assertArrayEquals(chunks.get("icc"), decoder.iccProfile());
        assertArrayEquals(chunks.get("exif"), decoder.exifMetadata());
        assertArrayEquals(chunks.get("xmp"), decoder.xmpMetadata());
      }
      assertEquals(0, CliTest.run("encode", file.toString(), again.toString(), "--strip-metadata").status());
      assertTrue(CliTest.run("info", again.toString()).out().contains("  metadata     none\n"));
    }
    try (Tessary none = new Tessary()) {
      assertThrows(IllegalStateException.class, none::iccProfile);
    }
  }

  static void run(String... command) throws Exception {
    Process process = new ProcessBuilder(command).redirectErrorStream(true).start();
    String output = new String(process.getInputStream().readAllBytes(), java.nio.charset.StandardCharsets.UTF_8);
    if (process.waitFor() != 0) throw new AssertionError(String.join(" ", command) + ": " + output);
  }
}
