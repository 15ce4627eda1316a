package com.brackwell.tessary;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.api.condition.DisabledOnOs;
import org.junit.jupiter.api.condition.OS;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;
import org.junit.jupiter.params.provider.ValueSource;

/**
 * GIF conversion against libwebp's gif2webp, byte for byte, on GIFs made by giflib's own encoder
 * that cover every disposal, transparency, local and global palettes, interlace, frames smaller
 * than the screen, zero delays, loop counts with and without the looping extension, a single frame
 * and metadata; in the four ways of encoding that gif2webp offers.
 */
class GifConverterTest {
  @TempDir Path dir;

  /** An option set: gif2webp's arguments and the same as options. */
  record Way(String arguments, EncodeOptions options) {
    @Override
    public String toString() {
      return arguments.isEmpty() ? "defaults" : arguments;
    }
  }

  static final List<Way> WAYS =
      List.of(
          new Way("", GifConverter.defaultOptions()),
          new Way("-lossy -q 75", EncodeOptions.builder().quality(75).build()),
          new Way("-mixed", EncodeOptions.builder().allowMixed(true).build()),
          new Way(
              "-kmin 2 -kmax 4",
              EncodeOptions.builder().lossless(true).keyFrameDistance(2, 4).build()));

  /** The corpus, but the GIF that gif2webp refuses (its frame reaches past the screen). */
  static List<String> corpus() throws IOException {
    try (Stream<Path> files = Files.list(Fixtures.dir())) {
      return files
          .map(file -> file.getFileName().toString())
          .filter(name -> name.startsWith("gif-") && name.endsWith(".gif"))
          .filter(name -> !name.equals("gif-past-the-screen.gif"))
          .sorted()
          .toList();
    }
  }

  static Stream<Arguments> corpusInEveryWay() throws IOException {
    List<Arguments> cases = new ArrayList<>();
    for (String gif : corpus()) {
      for (Way way : WAYS) cases.add(Arguments.of(gif, way));
    }
    return cases.stream();
  }

  /** gif2webp's file for a fixture GIF, with its metadata kept or dropped. */
  byte[] gif2webp(String gif, String arguments, boolean keepMetadata) throws Exception {
    byte[] converted = runGif2webp(Fixtures.dir().resolve(gif), arguments, keepMetadata);
    assertNotNull(converted, "gif2webp refused " + gif);
    return converted;
  }

  /** gif2webp's file for a GIF, or null when it refuses the GIF. */
  byte[] runGif2webp(Path gif, String arguments, boolean keepMetadata) throws Exception {
    Path out = dir.resolve("gif2webp.webp");
    Files.deleteIfExists(out);
    List<String> command = new ArrayList<>(List.of("gif2webp", "-quiet", "-metadata", keepMetadata ? "all" : "none"));
    if (!arguments.isEmpty()) command.addAll(Arrays.asList(arguments.split(" ")));
    command.addAll(List.of(gif.toString(), "-o", out.toString()));
    Process process = new ProcessBuilder(command).redirectErrorStream(true).start();
    process.getInputStream().readAllBytes();
    return process.waitFor() == 0 && Files.exists(out) ? Files.readAllBytes(out) : null;
  }

  @ParameterizedTest(name = "{0}, {1}")
  @MethodSource("corpusInEveryWay")
  @DisabledOnOs(value = OS.WINDOWS, disabledReason = "compares with libwebp's own tools, which the Linux build makes")
  void convertsAsGif2webpDoes(String gif, Way way) throws Exception {
    byte[] converted = GifConverter.toWebP(Fixtures.bytes(gif), way.options(), true);
    assertArrayEquals(gif2webp(gif, way.arguments(), true), converted);
    // The file road writes the same bytes.
    Path file = dir.resolve("converted.webp");
    GifConverter.toWebP(Fixtures.bytes(gif), file.toString(), way.options(), true);
    assertArrayEquals(converted, Files.readAllBytes(file));
  }

  @Test
  @DisabledOnOs(value = OS.WINDOWS, disabledReason = "compares with libwebp's own tools, which the Linux build makes")
  void metadataIsKeptOrDroppedAsGif2webpDoes() throws Exception {
    byte[] gif = Fixtures.bytes("gif-metadata.gif");
    byte[] kept = GifConverter.toWebP(gif, GifConverter.defaultOptions(), true);
    byte[] dropped = GifConverter.toWebP(gif, GifConverter.defaultOptions(), false);
    assertArrayEquals(gif2webp("gif-metadata.gif", "", false), dropped);
    try (Tessary decoder = new Tessary()) {
      decoder.initialize(kept, new WebPInfo());
      assertEquals(300, decoder.iccProfile().length);
      assertEquals(
          "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF/></x:xmpmeta>", new String(decoder.xmpMetadata()));
      decoder.initialize(dropped, new WebPInfo());
      assertEquals(null, decoder.iccProfile());
      assertEquals(null, decoder.xmpMetadata());
    }
  }

  /**
   * gif2webp refuses a GIF whose frame reaches past the screen; browsers show the part on the
   * screen, and so does the conversion: as gif2webp converts the GIF with that frame cut.
   */
  @Test
  @DisabledOnOs(value = OS.WINDOWS, disabledReason = "compares with libwebp's own tools, which the Linux build makes")
  void aFrameReachingPastTheScreenIsCutToIt() throws Exception {
    for (Way way : WAYS) {
      byte[] converted = GifConverter.toWebP(Fixtures.bytes("gif-past-the-screen.gif"), way.options(), true);
      assertArrayEquals(gif2webp("gif-past-the-screen-cut.gif", way.arguments(), true), converted, way.toString());
    }
  }

  /**
   * gif2webp fails on a GIF whose second frame changes nothing and that has no looping extension
   * (libwebp's encoder merges the frames into a still, which has no loop count to set); the
   * conversion gives the still, as a valid GIF must give a WebP.
   */
  @Test
  @DisabledOnOs(value = OS.WINDOWS, disabledReason = "compares with libwebp's own tools, which the Linux build makes")
  void aGifWhoseFramesChangeNothingBecomesAStill() throws Exception {
    assertNull(runGif2webp(Fixtures.dir().resolve("hostile-unchanging-frames.gif"), "", true));
    byte[] converted =
        GifConverter.toWebP(Fixtures.bytes("hostile-unchanging-frames.gif"), GifConverter.defaultOptions(), true);
    try (Tessary decoder = new Tessary()) {
      WebPInfo info = new WebPInfo();
      decoder.initialize(converted, info);
      assertEquals(List.of(12, 10, 1), List.of(info.canvasWidth, info.canvasHeight, info.frameCount));
    }
  }

  /** A few bytes that ask for minutes of work are refused before any frame is read. */
  @ParameterizedTest
  @ValueSource(strings = {"two-pixels-on-8192:2 frames of 8192 x 8192", "sixty-pixels-on-4096:60 frames of 4096 x 4096",
      "sixty-pixels-on-8192:60 frames of 8192 x 8192"})
  void aGifThatAsksForMoreWorkThanItsBytesAllowIsRefused(String nameAndFrames) {
    String[] parts = nameAndFrames.split(":");
    byte[] gif = Fixtures.bytes("hostile-" + parts[0] + ".gif");
    IOException refused =
        assertThrows(IOException.class, () -> GifConverter.toWebP(gif, GifConverter.defaultOptions(), false));
    assertTrue(refused.getMessage().contains(parts[1] + " are more work than"), refused.getMessage());
  }

  @Test
  void frameTimesAndLoopCountAreGif2webps() throws Exception {
    byte[] webp = GifConverter.toWebP(Fixtures.bytes("gif-zero-delays.gif"), GifConverter.defaultOptions(), true);
    WebPInfo info = new WebPInfo();
    try (Tessary decoder = new Tessary()) {
      decoder.initialize(webp, info);
      int[] endTimes = decoder.frameTable().stream().mapToInt(WebPFrame::endTimeMs).toArray();
      // 0 and 10 ms last 100 ms; 20 ms and 110 ms stay.
      assertArrayEquals(new int[] {100, 200, 220, 320, 430}, endTimes);
      assertEquals(0, info.loopCount);
    }
  }

  /**
   * Inputs like a fuzzer's: corpus GIFs with one byte changed, every seventh byte in turn, in
   * their headers, palettes, extensions and pixels. Wherever gif2webp converts one, the conversion
   * gives the same bytes; wherever it refuses one, the conversion refuses it too or (for a frame
   * that a change moved past the screen) cuts the frame.
   */
  @Test
  @DisabledOnOs(value = OS.WINDOWS, disabledReason = "compares with libwebp's own tools, which the Linux build makes")
  void changedBytesConvertAsGif2webpConvertsThem() throws Exception {
    int compared = 0;
    for (String name : List.of("gif-restore-previous.gif", "gif-interlace.gif", "gif-metadata.gif",
        "gif-local-palettes.gif")) {
      byte[] original = Fixtures.bytes(name);
      for (int at = 0; at < original.length; at += 7) {
        byte[] changed = original.clone();
        changed[at] ^= 0x5A;
        Path gif = dir.resolve("changed.gif");
        Files.write(gif, changed);
        byte[] toolConverted = runGif2webp(gif, "", true);
        byte[] converted;
        try {
          converted = GifConverter.toWebP(changed, GifConverter.defaultOptions(), true);
        } catch (IOException refused) {
          // gif2webp has no work budget: a changed screen size may ask more
          // of a conversion than the GIF's bytes pay for.
          if (!refused.getMessage().contains("under the work budget") && !refused.getMessage().contains("the work budget gives")) {
            assertNull(toolConverted, name + " with byte " + at + " changed: " + refused.getMessage());
          }
          continue;
        }
        if (toolConverted != null) {
          assertArrayEquals(toolConverted, converted, name + " with byte " + at + " changed");
          compared++;
        }
      }
    }
    assertTrue(compared > 100, "only " + compared + " changed GIFs converted by both");
  }

  static Stream<Arguments> malformed() {
    byte[] whole = Fixtures.bytes("gif-restore-previous.gif");
    byte[] wrongRecord = whole.clone();
    // The first frame's image separator turned into an unknown record.
    int separator = indexOf(wrongRecord, (byte) 0x2C);
    wrongRecord[separator] = 0x55;
    return Stream.of(
        Arguments.of("empty", new byte[0]),
        Arguments.of("not a GIF", Fixtures.still()),
        Arguments.of("the header alone", Arrays.copyOf(whole, 13)),
        Arguments.of("cut in the middle", Arrays.copyOf(whole, whole.length / 2)),
        Arguments.of("an unknown record", wrongRecord));
  }

  static int indexOf(byte[] bytes, byte value) {
    // Past the header and the screen's palette of 8 colours.
    for (int i = 13 + 8 * 3; i < bytes.length; i++) {
      if (bytes[i] == value) return i;
    }
    throw new AssertionError("no such byte");
  }

  @ParameterizedTest(name = "{0}")
  @MethodSource("malformed")
  void aMalformedGifGivesAClearErrorAndNoFile(String what, byte[] gif) {
    IOException thrown =
        assertThrows(IOException.class, () -> GifConverter.toWebP(gif, GifConverter.defaultOptions(), true));
    assertTrue(thrown.getMessage().contains("malformed GIF"), thrown.getMessage());
    Path file = dir.resolve("never.webp");
    assertThrows(
        IOException.class, () -> GifConverter.toWebP(gif, file.toString(), GifConverter.defaultOptions(), true));
    assertFalse(Files.exists(file));
  }

  @Test
  void argumentsAreChecked() {
    byte[] gif = Fixtures.bytes("gif-dispose-none.gif");
    assertThrows(NullPointerException.class, () -> GifConverter.toWebP(null, GifConverter.defaultOptions(), true));
    assertThrows(NullPointerException.class, () -> GifConverter.toWebP(gif, null, true));
    assertThrows(NullPointerException.class, () -> GifConverter.toWebP(gif, null, GifConverter.defaultOptions(), true));
    assertNotEquals(0, GifConverter.defaultOptions().quality());
    assertTrue(GifConverter.defaultOptions().lossless());
  }
}
