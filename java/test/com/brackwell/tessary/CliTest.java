package com.brackwell.tessary;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.brackwell.tessary.cli.TessaryCli;
import java.awt.image.BufferedImage;
import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.OutputStream;
import java.io.PrintStream;
import java.nio.ByteBuffer;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.List;
import java.util.stream.Stream;
import javax.imageio.ImageIO;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.api.condition.DisabledOnOs;
import org.junit.jupiter.api.condition.OS;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import org.junit.jupiter.params.provider.ValueSource;

/** The command-line tool, end to end on generated images. */
class CliTest {
  @TempDir Path dir;

  record Result(int status, String out, String err) {}

  static Result run(String... args) {
    return runWithInput(new byte[0], args).result;
  }

  /** What a run printed, with standard output's bytes as they are. */
  record BinaryResult(Result result, byte[] out) {}

  static BinaryResult runWithInput(byte[] input, String... args) {
    ByteArrayOutputStream out = new ByteArrayOutputStream();
    ByteArrayOutputStream err = new ByteArrayOutputStream();
    int status =
        TessaryCli.run(
            args,
            new ByteArrayInputStream(input),
            new PrintStream(out, true, StandardCharsets.UTF_8),
            new PrintStream(err, true, StandardCharsets.UTF_8));
    return new BinaryResult(
        new Result(status, lines(out.toString(StandardCharsets.UTF_8)), lines(err.toString(StandardCharsets.UTF_8))),
        out.toByteArray());
  }

  /** Text with the system's line separator (Windows' CRLF) as "\n", as the tests compare it. */
  static String lines(String text) {
    return text.replace(System.lineSeparator(), "\n");
  }

  static String fixture(String name) {
    return Fixtures.dir().resolve(name).toString();
  }

  /** Straight-alpha RGBA bytes of a PNG, as the decoder delivers frames. */
  static byte[] pngPixels(Path png) throws IOException {
    BufferedImage image = ImageIO.read(png.toFile());
    byte[] rgba = new byte[image.getWidth() * image.getHeight() * 4];
    int i = 0;
    for (int y = 0; y < image.getHeight(); y++) {
      for (int x = 0; x < image.getWidth(); x++) {
        int argb = image.getRGB(x, y);
        rgba[i++] = (byte) (argb >> 16);
        rgba[i++] = (byte) (argb >> 8);
        rgba[i++] = (byte) argb;
        rgba[i++] = (byte) (argb >>> 24);
      }
    }
    return rgba;
  }

  @Test
  void infoShowsTheImageAndOnePassOfFrameTimes() {
    Result result = run("info", fixture("anim-loop3.webp"));
    assertEquals(0, result.status, result.err);
    String expected =
        String.join(
            "\n",
            fixture("anim-loop3.webp"),
            "  canvas       24 x 16",
            "  frames       4",
            "  loop count   3",
            "  background   #FFFFFFFF",
            "  metadata     none",
            "  frame   end (ms)   duration (ms)",
            "      1         40              40",
            "      2        100              60",
            "      3        180              80",
            "      4        280             100",
            "");
    assertEquals(expected, result.out);
    assertEquals("", result.err);

    assertTrue(run("info", fixture("anim-loop0.webp")).out.contains("  loop count   0 (endless)\n"));
    // A still: one frame, and no loop count to speak of.
    Result still = run("info", fixture("still.webp"));
    assertEquals(fixture("still.webp")
        + "\n  canvas       37 x 23\n  still image  1 frame\n  background   #FFFFFFFF\n  metadata     none\n", still.out);
  }

  /** An output ending in .png is one picture: a still's, or the frame that --frames N chooses. */
  @Test
  void decodeToAPngWritesOnePicture() throws IOException {
    Path picture = dir.resolve("still.png");
    Result still = run("decode", fixture("still.webp"), picture.toString());
    assertEquals(0, still.status, still.err);
    assertEquals(fixture("still.webp") + ": 37 x 23, a still image\nwrote " + picture + "\n", still.out);
    assertArrayEquals(Fixtures.stillPixels(), pngPixels(picture));

    Path third = dir.resolve("third.PNG");
    Result frame = run("decode", fixture("anim-loop3.webp"), third.toString(), "--frames", "3");
    assertEquals(0, frame.status, frame.err);
    assertTrue(frame.out.startsWith(fixture("anim-loop3.webp") + ": 24 x 16, 4 frames, loop count 3\n"), frame.out);
    assertArrayEquals(Fixtures.animationPixels(2), pngPixels(third));

    for (String[] mistake : new String[][] {{}, {"--frames", "1-2"}, {"--passes", "2"}}) {
      Path none = dir.resolve("none.png");
      List<String> args = new java.util.ArrayList<>(List.of("decode", fixture("anim-loop3.webp"), none.toString()));
      args.addAll(List.of(mistake));
      Result refused = run(args.toArray(String[]::new));
      assertEquals(2, refused.status, String.join(" ", mistake));
      assertFalse(Files.exists(none));
    }
  }

  @ParameterizedTest(name = "{0} {1}: {2} frames")
  @CsvSource({
    "anim-loop0.webp, '', 4",
    "anim-loop0.webp, --passes 3, 12",
    "anim-loop3.webp, --all-passes, 12",
    "anim-loop3.webp, --passes 5, 12",
    "anim-loop1.webp, '', 4",
    "still.webp, --passes 2, 1",
  })
  void decodeWritesEveryDeliveredFrameAndAContactSheet(String image, String option, int frames)
      throws IOException {
    Path out = dir.resolve("frames");
    String[] args =
        option.isEmpty()
            ? new String[] {"decode", fixture(image), out.toString()}
            : Stream.concat(
                    Stream.of("decode", fixture(image), out.toString()), Stream.of(option.split(" ")))
                .toArray(String[]::new);
    Result result = run(args);
    assertEquals(0, result.status, result.err);
    assertTrue(result.out.contains("wrote " + frames + " frame"), result.out);

    List<String> files = Fixtures.listing(out);
    assertEquals(frames + 1, files.size(), files.toString());
    assertTrue(files.contains("contact-sheet.png"));
    for (int i = 1; i <= frames; i++) {
      byte[] expected = image.equals("still.webp") ? Fixtures.stillPixels() : Fixtures.animationPixels((i - 1) % 4);
      assertArrayEquals(expected, pngPixels(out.resolve(String.format("frame-%04d.png", i))), "frame " + i);
    }
    BufferedImage sheet = ImageIO.read(out.resolve("contact-sheet.png").toFile());
    assertTrue(sheet.getWidth() > 24 && sheet.getHeight() > 16);
  }

  @ParameterizedTest(name = "--frames {0}")
  @CsvSource({"2-3, 2, 3", "4, 4, 4", "1-4, 1, 4"})
  void decodeWritesTheFramesAskedFor(String range, int from, int to) throws IOException {
    Path out = dir.resolve("some");
    Result result = run("decode", fixture("anim-loop0.webp"), out.toString(), "--frames", range);
    assertEquals(0, result.status, result.err);
    List<String> expected = new ArrayList<>(List.of("contact-sheet.png"));
    for (int i = from; i <= to; i++) {
      String name = String.format("frame-%04d.png", i);
      expected.add(name);
      assertArrayEquals(Fixtures.animationPixels(i - 1), pngPixels(out.resolve(name)), name);
    }
    Collections.sort(expected);
    assertEquals(expected, Fixtures.listing(out));
  }

  @Test
  void encodeThenDecodeGivesThePictureBack() throws IOException {
    BufferedImage picture = new BufferedImage(40, 30, BufferedImage.TYPE_INT_ARGB);
    for (int y = 0; y < 30; y++) {
      for (int x = 0; x < 40; x++) {
        int alpha = 80 + (x + y) * 2;
        picture.setRGB(x, y, alpha << 24 | (50 + x * 4) << 16 | (200 - y * 4) << 8 | 120);
      }
    }
    Path png = dir.resolve("in.png");
    ImageIO.write(picture, "png", png.toFile());
    Path webp = dir.resolve("out.webp");

    Result encoded = run("encode", png.toString(), webp.toString(), "--quality", "95");
    assertEquals(0, encoded.status, encoded.err);
    assertEquals(webp + ": " + Files.size(webp) + " bytes, 40 x 30, quality 95\n", encoded.out);

    Result decoded = run("decode", webp.toString(), dir.resolve("back").toString());
    assertEquals(0, decoded.status, decoded.err);
    byte[] expected = pngPixels(png);
    byte[] actual = pngPixels(dir.resolve("back/frame-0001.png"));
    assertTrue(Fixtures.sameAlpha(expected, actual), "alpha is kept exactly");
    double psnr = Fixtures.colourPsnr(expected, actual);
    assertTrue(psnr > 35, "PSNR " + psnr);
  }

  /** A grey PNG's samples are its grey levels, not linear light brightened into sRGB. */
  @Test
  void encodeTakesAGreyPicturesSamplesAsTheyAre() throws IOException {
    BufferedImage grey = new BufferedImage(16, 1, BufferedImage.TYPE_BYTE_GRAY);
    for (int x = 0; x < 16; x++) grey.getRaster().setSample(x, 0, 0, x * 17);
    Path png = dir.resolve("grey.png");
    ImageIO.write(grey, "png", png.toFile());
    Path webp = dir.resolve("grey.webp");
    Result encoded = run("encode", png.toString(), webp.toString(), "--lossless");
    assertEquals(0, encoded.status, encoded.err);
    byte[] rgba = EncoderTest.decode(webp).frames().get(0);
    for (int x = 0; x < 16; x++) {
      byte level = (byte) (x * 17);
      assertArrayEquals(new byte[] {level, level, level, (byte) 0xFF}, Arrays.copyOfRange(rgba, x * 4, x * 4 + 4),
          "pixel " + x);
    }
  }

  /** Writes frame {@code index} of a small translucent animation as a PNG. */
  Path pngFrame(int index, int width, int height) throws IOException {
    BufferedImage picture = new BufferedImage(width, height, BufferedImage.TYPE_INT_ARGB);
    for (int y = 0; y < height; y++) {
      for (int x = 0; x < width; x++) {
        boolean square = x >= index * 3 && x < index * 3 + 8 && y >= 4 && y < 12;
        picture.setRGB(x, y, square ? 0xC0E04020 : (x + y) % 5 == 0 ? 0 : 0xFF000000 | x * 9 << 16 | y * 9 << 8 | 90);
      }
    }
    Path png = dir.resolve("frame" + index + ".png");
    ImageIO.write(picture, "png", png.toFile());
    return png;
  }

  @Test
  void encodeMakesAnAnimationOfSeveralPicturesLosslessly() throws IOException {
    List<String> args = new ArrayList<>(List.of("encode"));
    for (int i = 0; i < 4; i++) args.add(pngFrame(i, 24, 16).toString());
    Path webp = dir.resolve("anim.webp");
    args.addAll(List.of(webp.toString(), "--lossless", "--duration", "70", "--loop", "2"));
    Result result = run(args.toArray(String[]::new));
    assertEquals(0, result.status, result.err);
    assertEquals(webp + ": " + Files.size(webp) + " bytes, 4 frames of 24 x 16, lossless, effort 75\n", result.out);

    EncoderTest.Decoded decoded = EncoderTest.decode(webp);
    assertEquals(2, decoded.info().loopCount);
    for (int i = 0; i < 4; i++) {
      assertArrayEquals(
          EncoderTest.visible(pngPixels(dir.resolve("frame" + i + ".png"))),
          EncoderTest.visible(decoded.frames().get(i)), "frame " + i);
      assertEquals(70 * (i + 1), decoded.endTimes().get(i));
    }
  }

  /** A GIF converts as gif2webp converts it: lossless by default, --lossy as -lossy, metadata kept. */
  @Test
  @DisabledOnOs(value = OS.WINDOWS, disabledReason = "compares with libwebp's own tools, which the Linux build makes")
  void encodeConvertsAGifAsGif2webpDoes() throws Exception {
    GifConverterTest oracle = new GifConverterTest();
    oracle.dir = dir;
    record Case(List<String> options, String arguments, boolean keepMetadata, String summary) {}
    for (Case c :
        List.of(
            new Case(List.of(), "", true, "from a GIF, 2 frames of 20 x 20, lossless, effort 75"),
            new Case(List.of("--lossy", "--quality", "60"), "-lossy -q 60", true, "quality 60"),
            new Case(List.of("--strip-metadata"), "", false, "lossless"))) {
      Path webp = dir.resolve("converted.webp");
      List<String> args = new java.util.ArrayList<>(List.of("encode", fixture("gif-metadata.gif"), webp.toString()));
      args.addAll(c.options);
      Result result = run(args.toArray(String[]::new));
      assertEquals(0, result.status, result.err);
      assertTrue(result.out.contains(c.summary), result.out);
      assertArrayEquals(oracle.gif2webp("gif-metadata.gif", c.arguments, c.keepMetadata), Files.readAllBytes(webp),
          c.options.toString());
    }
  }

  @Test
  void encodeTakesAnAnimatedWebPFrameByFrameWithItsDurationsAndLoopCount() throws IOException {
    Path webp = dir.resolve("again.webp");
    Result result = run("encode", fixture("anim-loop3.webp"), webp.toString(), "--lossless");
    assertEquals(0, result.status, result.err);
    EncoderTest.Decoded decoded = EncoderTest.decode(webp);
    assertEquals(3, decoded.info().loopCount);
    assertEquals(4, decoded.frames().size());
    for (int i = 0; i < 4; i++) {
      assertArrayEquals(EncoderTest.visible(Fixtures.animationPixels(i)), EncoderTest.visible(decoded.frames().get(i)));
      assertEquals(Fixtures.ANIM_END_TIMES[i], decoded.endTimes().get(i));
    }

    Path small = dir.resolve("small.webp");
    Result limited = run("encode", fixture("anim-loop3.webp"), small.toString(), "--max-size", "2500", "--loop", "0");
    assertEquals(0, limited.status, limited.err);
    assertTrue(Files.size(small) <= 2500);
    assertEquals(0, EncoderTest.decode(small).info().loopCount);
    // The summary says which quality the size target chose: encoding at it gives the same file.
    java.util.regex.Matcher chosen = java.util.regex.Pattern.compile("quality (\\d+), at most 2500 bytes").matcher(limited.out);
    assertTrue(chosen.find(), limited.out);
    Path again = dir.resolve("again.webp");
    assertEquals(0, run("encode", fixture("anim-loop3.webp"), again.toString(), "--quality", chosen.group(1), "--loop", "0").status);
    assertArrayEquals(Files.readAllBytes(small), Files.readAllBytes(again));
  }

  /** Frames keep their own durations however long the animation runs: past 2^31 ms too. */
  @Test
  void encodeKeepsEachFramesDurationPastTheLargestEndTime() throws IOException {
    Path longest = dir.resolve("longest.webp");
    ByteBuffer pixel = ByteBuffer.allocateDirect(4);
    try (AnimationEncoder encoder = new AnimationEncoder(1, 1, EncodeOptions.builder().lossless(true).build())) {
      // 130 frames of the longest duration end after 2^31 ms.
      for (int i = 0; i < 130; i++) {
        pixel.put(0, (byte) i).put(3, (byte) 255);
        encoder.addFrame(pixel, 0xFFFFFF);
      }
      encoder.finish(longest.toString());
    }
    Path again = dir.resolve("again.webp");
    Result result = run("encode", longest.toString(), again.toString(), "--lossless");
    assertEquals(0, result.status, result.err);
    try (Tessary decoder = new Tessary()) {
      decoder.initialize(Files.readAllBytes(again), new WebPInfo());
      List<WebPFrame> frames = decoder.frameTable();
      assertEquals(130, frames.size());
      for (WebPFrame frame : frames) assertEquals(0xFFFFFF, frame.durationMs(), frames.toString());
    }
  }

  @Test
  void decodeAndEncodeAtASmallerSize() throws IOException {
    Path frames = dir.resolve("frames");
    Result sized = run("decode", fixture("anim-loop3.webp"), frames.toString(), "--size", "12x5");
    assertEquals(0, sized.status, sized.err);
    assertTrue(sized.out.contains("decoded at 12 x 5"), sized.out);
    BufferedImage frame = ImageIO.read(frames.resolve("frame-0001.png").toFile());
    assertEquals(List.of(12, 5), List.of(frame.getWidth(), frame.getHeight()));
    // The contact sheet shows them at that size: two rows of 5-pixel frames, labels and gaps.
    BufferedImage sheet = ImageIO.read(frames.resolve("contact-sheet.png").toFile());
    assertEquals(8 + 2 * (5 + 16 + 8), sheet.getHeight());

    Result wide = run("decode", fixture("anim-loop3.webp"), frames.toString(), "--width", "6");
    assertEquals(0, wide.status, wide.err);
    frame = ImageIO.read(frames.resolve("frame-0004.png").toFile());
    assertEquals(List.of(6, 4), List.of(frame.getWidth(), frame.getHeight()), "the aspect ratio of 24 x 16");

    Path small = dir.resolve("small.webp");
    Result resized = run("encode", fixture("anim-loop3.webp"), small.toString(), "--resize", "12x8", "--lossless");
    assertEquals(0, resized.status, resized.err);
    EncoderTest.Decoded decoded = EncoderTest.decode(small);
    assertEquals(List.of(12, 8, 3), List.of(decoded.info().canvasWidth, decoded.info().canvasHeight, decoded.info().loopCount));
    for (int i = 0; i < 4; i++) assertEquals(Fixtures.ANIM_END_TIMES[i], decoded.endTimes().get(i));

    Path still = dir.resolve("still.webp");
    assertEquals(0, run("encode", fixture("still.webp"), still.toString(), "--resize", "10x6").status);
    assertEquals(List.of(10, 6, 1), List.of(EncoderTest.decode(still).info().canvasWidth,
        EncoderTest.decode(still).info().canvasHeight, EncoderTest.decode(still).info().frameCount));
  }

  @Test
  void versionNamesTheToolTheLibraryAndLibwebp() {
    Result result = run("--version");
    assertEquals(0, result.status, result.err);
    assertTrue(result.out.startsWith("tessary " + System.getProperty("tessary.version") + "\nTessary " + System.getProperty("tessary.version") + " (libwebp decoder "), result.out);
  }

  @Test
  void aDashReadsStandardInputAndWritesStandardOutput() throws IOException {
    BinaryResult info = runWithInput(Fixtures.animation(3), "info", "-");
    assertEquals(0, info.result().status, info.result().err);
    assertTrue(info.result().out.startsWith("-\n  canvas       24 x 16\n"), info.result().out);

    Path png = pngFrame(1, 24, 16);
    BinaryResult encoded = runWithInput(Files.readAllBytes(png), "encode", "-", "-", "--lossless");
    assertEquals(0, encoded.result().status, encoded.result().err);
    assertTrue(encoded.result().err.startsWith("-: " + encoded.out().length + " bytes, 24 x 16, lossless"),
        encoded.result().err);
    Path webp = Files.write(dir.resolve("from-stdout.webp"), encoded.out());
    assertArrayEquals(EncoderTest.visible(pngPixels(png)), EncoderTest.visible(EncoderTest.decode(webp).frames().get(0)));
    assertEquals(List.of("frame1.png", "from-stdout.webp"), Fixtures.listing(dir));
  }

  /** Standard output on a full device: every write fails, as PrintStream hides. */
  static Result runWithLostOutput(String... args) {
    ByteArrayOutputStream err = new ByteArrayOutputStream();
    OutputStream full =
        new OutputStream() {
          @Override
          public void write(int b) throws IOException {
            throw new IOException("No space left on device");
          }
        };
    int status =
        TessaryCli.run(
            args,
            new ByteArrayInputStream(new byte[0]),
            new PrintStream(full, true, StandardCharsets.UTF_8),
            new PrintStream(err, true, StandardCharsets.UTF_8));
    return new Result(status, "", lines(err.toString(StandardCharsets.UTF_8)));
  }

  @Test
  void everyCommandFailsWhenStandardOutputTakesNothing() throws IOException {
    Path png = pngFrame(1, 24, 16);
    List<List<String>> commands =
        List.of(
            List.of("info", fixture("anim-loop1.webp")),
            List.of("decode", fixture("anim-loop1.webp"), dir.resolve("frames").toString()),
            List.of("encode", png.toString(), dir.resolve("out.webp").toString()),
            List.of("encode", png.toString(), "-"),
            List.of("--help"));
    for (List<String> command : commands) {
      Result result = runWithLostOutput(command.toArray(new String[0]));
      assertEquals(1, result.status, command.toString());
      // One line, and no success line for the file that went nowhere.
      assertEquals("tessary: cannot write standard output\n", result.err, command.toString());
    }
  }

  /**
   * {@code view --screenshot OUT.png --at MS}, through a real process without a display: the
   * picture is the frame the schedule shows at that time, pass after pass, then the last frame once
   * the loop count is played; at a smaller size, the frame at that size.
   */
  @Test
  void viewWritesThePictureShownAtAPlayTime() throws Exception {
    byte[] image = Fixtures.animation(3);
    List<int[]> full = PlayerTest.framesOf(image, 24, 16);
    List<int[]> small = PlayerTest.framesOf(image, 12, 8);
    // 40, 60, 80 and 100 ms; three passes of 280 ms.
    int[][] cases = {{0, 0}, {39, 0}, {40, 1}, {150, 2}, {279, 3}, {280, 0}, {600, 1}, {839, 3}, {5_000, 3}};
    String java = Path.of(System.getProperty("java.home"), "bin", "java").toString();
    for (int[] c : cases) {
      for (boolean smaller : new boolean[] {false, true}) {
        Path png = dir.resolve("at-" + c[0] + (smaller ? "-small" : "") + ".png");
        List<String> command = new ArrayList<>(List.of(java, "-Djava.library.path=" + System.getProperty("java.library.path"),
            "-cp", System.getProperty("tessary.cli.classpath"), TessaryCli.class.getName(), "view", fixture("anim-loop3.webp"),
            "--screenshot", png.toString(), "--at", Integer.toString(c[0])));
        if (smaller) command.addAll(List.of("--size", "12x8"));
        ProcessBuilder builder = new ProcessBuilder(command).redirectErrorStream(true);
        builder.environment().remove("DISPLAY");
        Process child = builder.start();
        String output = new String(child.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        assertEquals(0, child.waitFor(), output);
        BufferedImage picture = ImageIO.read(png.toFile());
        int[] argb = picture.getRGB(0, 0, picture.getWidth(), picture.getHeight(), null, 0, picture.getWidth());
        assertArrayEquals((smaller ? small : full).get(c[1]), argb, "frame " + c[1] + " at " + c[0] + " ms");
      }
    }
    Result mismatched = run("view", fixture("anim-loop3.webp"), "--at", "3");
    assertEquals(2, mismatched.status);
    assertEquals("tessary: --screenshot and --at go together (see tessary --help)\n", mismatched.err);
  }

  /**
   * The real tool, its standard output on /dev/full (a failure, said) or on a pipe whose reader is
   * gone (the end of the tool, quietly, as Unix tools end when the reader of a pipe leaves).
   */
  @ParameterizedTest
  @ValueSource(booleans = {false, true})
  @DisabledOnOs(value = OS.WINDOWS, disabledReason = "writes to /dev/full, and closes a pipe as Linux reports it")
  void theToolFailsWhenItsStandardOutputIsLostAndEndsQuietlyWhenItsReaderGoes(boolean pipe) throws Exception {
    Path png = pngFrame(1, 24, 16);
    String java = Path.of(System.getProperty("java.home"), "bin", "java").toString();
    ProcessBuilder builder =
        new ProcessBuilder(java, "-Djava.awt.headless=true",
                "-Djava.library.path=" + System.getProperty("java.library.path"),
                "-cp", System.getProperty("tessary.cli.classpath"),
                TessaryCli.class.getName(), "encode", png.toString(), "-")
            .redirectError(ProcessBuilder.Redirect.PIPE);
    if (!pipe) builder.redirectOutput(new java.io.File("/dev/full"));
    Process child = builder.start();
    if (pipe) child.getInputStream().close();
    String err = new String(child.getErrorStream().readAllBytes(), StandardCharsets.UTF_8);
    assertEquals(pipe ? 141 : 1, child.waitFor(), err);
    assertEquals(pipe ? "" : "tessary: cannot write standard output\n", err);
  }

  /** The first line of info, through a shell pipe into head: that line, and nothing on stderr. */
  @Test
  @DisabledOnOs(value = OS.WINDOWS, disabledReason = "runs the tool in a bash pipeline")
  void infoIntoHeadEndsQuietly() throws Exception {
    String java = Path.of(System.getProperty("java.home"), "bin", "java").toString();
    String tool = String.join(" ", java, "-Djava.awt.headless=true",
        "-Djava.library.path=" + System.getProperty("java.library.path"),
        "-cp", System.getProperty("tessary.cli.classpath"), TessaryCli.class.getName());
    // A long listing, so that its writes meet the closed pipe.
    Process child = new ProcessBuilder("bash", "-c",
            "set -o pipefail; " + tool + " info --frames " + fixture("long-animation.webp") + " | head -1; echo status $?")
        .redirectError(ProcessBuilder.Redirect.PIPE).start();
    String out = new String(child.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
    String err = new String(child.getErrorStream().readAllBytes(), StandardCharsets.UTF_8);
    assertEquals(0, child.waitFor());
    assertEquals(fixture("long-animation.webp") + "\nstatus 141\n", out);
    assertEquals("", err);
  }

  @Test
  void aFileWhereTheOutputDirectoryGoesIsNamedOnce() throws IOException {
    Path file = Files.writeString(dir.resolve("afile"), "mine");
    Result result = run("decode", fixture("anim-loop1.webp"), file.toString());
    assertEquals(1, result.status);
    assertEquals("tessary: cannot create the output directory " + file + ": a file of that name is in the way\n",
        result.err);
  }

  @Test
  void decodeRemovesTheFramesOfAnEarlierRun() throws IOException {
    Path out = Files.createDirectories(dir.resolve("frames"));
    for (int i = 1; i <= 40; i++) Files.writeString(out.resolve(String.format("frame-%04d.png", i)), "old");
    Files.writeString(out.resolve("notes.txt"), "mine");
    Result result = run("decode", fixture("anim-loop0.webp"), out.toString());
    assertEquals(0, result.status, result.err);
    assertEquals(List.of("contact-sheet.png", "frame-0001.png", "frame-0002.png", "frame-0003.png",
        "frame-0004.png", "notes.txt"), Fixtures.listing(out));
  }

  @Test
  void aLongAnimationDecodesInASmallHeap() throws Exception {
    String java = Path.of(System.getProperty("java.home"), "bin", "java").toString();
    Path out = dir.resolve("long");
    Process child =
        new ProcessBuilder(
                java, "-Xmx128m", "-Djava.awt.headless=true",
                "-Djava.library.path=" + System.getProperty("java.library.path"),
                "-cp", System.getProperty("tessary.cli.classpath"),
                TessaryCli.class.getName(), "decode", fixture("long-animation.webp"), out.toString())
            .redirectErrorStream(true)
            .start();
    String output = new String(child.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
    assertEquals(0, child.waitFor(), output);
    assertTrue(output.contains("wrote 500 frames and contact-sheet.png"), output);
    assertEquals(501, Fixtures.listing(out).size());
  }

  @Test
  void decodeFromAPipeWritesEachFrameAsItsBytesCome() throws Exception {
    byte[] image = Fixtures.animation(0);
    String javaCommand = Path.of(System.getProperty("java.home"), "bin", "java").toString();
    Path out = dir.resolve("arriving");
    Process child =
        new ProcessBuilder(
                javaCommand, "-Djava.awt.headless=true",
                "-Djava.library.path=" + System.getProperty("java.library.path"),
                "-cp", System.getProperty("tessary.cli.classpath"),
                TessaryCli.class.getName(), "decode", "-", out.toString())
            .redirectErrorStream(true)
            .start();
    // The first frame and a little more, then a pause: its PNG is written
    // while the pipe stays open.
    java.io.OutputStream pipe = child.getOutputStream();
    pipe.write(image, 0, image.length / 3);
    pipe.flush();
    long deadline = System.nanoTime() + 60_000_000_000L;
    while (!Files.exists(out.resolve("frame-0001.png")) && System.nanoTime() < deadline) Thread.sleep(20);
    assertTrue(Files.exists(out.resolve("frame-0001.png")), "a frame written before the file has come");
    assertFalse(Files.exists(out.resolve("frame-0004.png")));
    pipe.write(image, image.length / 3, image.length - image.length / 3);
    pipe.close();
    String output = new String(child.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
    assertEquals(0, child.waitFor(), output);
    assertTrue(output.contains("wrote 4 frames and contact-sheet.png"), output);
    assertEquals(List.of("contact-sheet.png", "frame-0001.png", "frame-0002.png", "frame-0003.png", "frame-0004.png"),
        Fixtures.listing(out));
    try (Tessary decoder = Tessary.open(image)) {
      WebPInfo info = decoder.info();
      int[] argb = new int[info.canvasWidth * info.canvasHeight];
      for (int number = 1; number <= 4; number++) {
        decoder.nextFrame(argb, 0, info.canvasWidth);
        BufferedImage png = ImageIO.read(out.resolve(String.format("frame-%04d.png", number)).toFile());
        assertArrayEquals(argb, png.getRGB(0, 0, info.canvasWidth, info.canvasHeight, null, 0, info.canvasWidth),
            "frame " + number);
      }
    }

    // Cut short: the frames that came are written, and the run fails with
    // the reason.
    Path cut = dir.resolve("cut");
    Result shortened = runWithInput(java.util.Arrays.copyOf(image, image.length * 2 / 3), "decode", "-", cut.toString()).result;
    assertEquals(1, shortened.status);
    assertTrue(shortened.err.matches("tessary: -: the WebP file ends after \\d+ of its " + image.length + " bytes\n"),
        shortened.err);
    assertTrue(Fixtures.listing(cut).contains("frame-0002.png"), Fixtures.listing(cut).toString());
  }

  @Test
  void verboseShowsTheLibrarysLogRecords() {
    Result quiet = run("info", fixture("anim-loop1.webp"));
    assertEquals("", quiet.err);
    Result verbose = run("--verbose", "info", fixture("anim-loop1.webp"));
    // info reads the frame table and decodes nothing: no frame's records, no end of the pass.
    assertEquals("D/WebPInternal: animation webp\\n\n", verbose.err);
  }

  @Test
  void helpListsTheCommands() {
    Result result = run("--help");
    assertEquals(0, result.status);
    for (String command : List.of("info IMAGE.webp", "decode IMAGE.webp OUTDIR", "encode FRAME.png... OUT.webp",
        "help [COMMAND]")) {
      assertTrue(result.out.contains(command), command);
    }
    assertEquals(result.out, run("help").out, "help is --help");
    Result decode = run("help", "decode");
    assertEquals(0, decode.status);
    assertEquals(run("decode", "--help").out, decode.out);
    Result unknown = run("help", "play");
    assertEquals(2, unknown.status);
    assertTrue(unknown.err.contains("unknown command 'play'"), unknown.err);
    // No command is a mistake: the usage goes where mistakes go.
    Result none = run();
    assertEquals(2, none.status);
    assertEquals("", none.out);
    assertEquals(result.out, none.err);
    // Each option and parameter on a line of its own, labelled once.
    String encode = run("encode", "--help").out;
    assertTrue(encode.contains("\n      FRAME.png... OUT.webp\n"), encode);
  }

  /** The tool and the ImageIO reader give the library's own reason for an image they cannot decode. */
  @Test
  void everyRoadGivesTheLibrarysReason() throws Exception {
    byte[] still = Fixtures.still();
    record Case(String name, byte[] bytes, String reason) {}
    List<Case> cases = List.of(
        new Case("cut.webp", Arrays.copyOf(still, still.length - 1),
            "the WebP file ends after " + (still.length - 1) + " of its " + still.length + " bytes"),
        new Case("text.webp", "plain text, not an image".getBytes(StandardCharsets.UTF_8),
            "not a WebP image that libwebp can read"),
        new Case("huge.webp", Fixtures.bytes("huge-canvas.webp"),
            "the canvas of 16383 x 16383 is more than the pixel budget of " + Limits.pixelBudget() + " pixels"),
        new Case("damaged.webp", BridgeTest.damagedStill(),
            "the frame's bitstream is damaged: libwebp cannot decode its pixels"));
    for (Case c : cases) {
      Path file = Files.write(dir.resolve(c.name), c.bytes);
      Result cli = run("decode", file.toString(), dir.resolve("out.png").toString());
      assertEquals("tessary: " + file + ": " + c.reason + "\n", cli.err);
      assertEquals(1, cli.status);
      javax.imageio.ImageReader reader = ImageIO.getImageReadersByFormatName("webp").next();
      try (javax.imageio.stream.ImageInputStream in = ImageIO.createImageInputStream(file.toFile())) {
        reader.setInput(in);
        javax.imageio.IIOException failure = org.junit.jupiter.api.Assertions.assertThrows(
            javax.imageio.IIOException.class, () -> reader.read(0));
        assertTrue(failure.getMessage().endsWith(c.reason), failure.getMessage());
      } finally {
        reader.dispose();
      }
    }
  }

  /** Six frames of noise, 64 x 64, whose fourth frame's bitstream is spoilt past its headers. */
  static byte[] animationWithADamagedFourthFrame() throws Exception {
    byte[] image = PlayerTest.noisyAnimation(6, 64, 100);
    int fourth = PlayerTest.frameChunks(image).get(3);
    // After the ANMF header (8 + 16 bytes), the VP8L chunk's header and its
    // first bytes: the image's size and some of its codes still read.
    for (int at = fourth + 8 + 16 + 8 + 200; at < fourth + 8 + 16 + 8 + 2200; at++) image[at] = (byte) 0xFF;
    return image;
  }

  /** Every command that delivers frames checks that each is whole: status 1, one line, no file. */
  @Test
  void aDamagedFrameFailsEveryCommandThatDecodesIt() throws Exception {
    byte[] damaged = animationWithADamagedFourthFrame();
    try (Tessary decoder = Tessary.open(damaged)) {
      int[] argb = new int[64 * 64];
      for (int i = 0; i < 4; i++) decoder.nextFrame(argb, 0, 64);
      assertTrue(decoder.isLastFrameDamaged(), "the fixture's fourth frame is damaged");
    }
    Path file = Files.write(dir.resolve("damaged.webp"), damaged);
    String reason = file + ": frame 4: the frame's bitstream is damaged: libwebp cannot decode its pixels";
    Path frames = dir.resolve("frames");
    Path arriving = dir.resolve("arriving");
    record Case(List<String> args, Path output) {}
    List<Case> cases = List.of(
        new Case(List.of("decode", file.toString(), frames.toString()), frames),
        new Case(List.of("decode", file.toString(), dir.resolve("four.png").toString(), "--frames", "4"),
            dir.resolve("four.png")),
        new Case(List.of("encode", file.toString(), dir.resolve("again.webp").toString()), dir.resolve("again.webp")),
        new Case(List.of("view", file.toString(), "--screenshot", dir.resolve("shot.png").toString(), "--at", "450"),
            dir.resolve("shot.png")));
    for (Case c : cases) {
      Result result = run(c.args().toArray(String[]::new));
      assertEquals(1, result.status, c.args() + ": " + result.err);
      assertEquals("tessary: " + reason + "\n", result.err, c.args().toString());
      assertTrue(!Files.exists(c.output()) || Fixtures.listing(c.output()).isEmpty(), c.args() + " left " + c.output());
    }
    // From standard input: the frames before it stay, as when a download is cut short.
    Result piped = runWithInput(damaged, "decode", "-", arriving.toString()).result;
    assertEquals(1, piped.status, piped.err);
    assertEquals("tessary: -: frame 4: the frame's bitstream is damaged: libwebp cannot decode its pixels\n", piped.err);
    assertEquals(List.of("frame-0001.png", "frame-0002.png", "frame-0003.png"), Fixtures.listing(arriving));
  }

  @Test
  void mistakesGiveOneLineAndAStatusAndLeaveNothingBehind() throws IOException {
    Path notWebp = Files.writeString(dir.resolve("not.webp"), "plain text");
    Path notImage = Files.writeString(dir.resolve("not.png"), "plain text");
    Path png = dir.resolve("in.png");
    ImageIO.write(new BufferedImage(4, 4, BufferedImage.TYPE_INT_ARGB), "png", png.toFile());
    Path wide = dir.resolve("wide.png");
    ImageIO.write(new BufferedImage(5, 4, BufferedImage.TYPE_INT_ARGB), "png", wide.toFile());
    String out = dir.resolve("out").toString();
    String anim = fixture("anim-loop0.webp");
    byte[] gif = Fixtures.bytes("gif-restore-previous.gif");
    Path truncatedGif = Files.write(dir.resolve("cut.gif"), java.util.Arrays.copyOf(gif, gif.length / 2));

    record Case(List<String> args, int status, String message) {}
    List<Case> cases =
        List.of(
            new Case(List.of("info", dir.resolve("missing.webp").toString()), 1, "missing.webp: no such file"),
            new Case(List.of("info", notWebp.toString()), 1, "not.webp: not a WebP image"),
            new Case(List.of("decode", notWebp.toString(), out), 1, "not a WebP image"),
            new Case(List.of("info", fixture("huge-canvas.webp")), 1,
                "huge-canvas.webp: the canvas of 16383 x 16383 is more than the pixel budget"),
            new Case(List.of("decode", anim, notWebp.resolve("sub").toString()), 1,
                "cannot create the output directory"),
            new Case(List.of("decode", anim, "/proc/self/fdinfo"), 1, "cannot write /proc/self/fdinfo/frame-0001.png"),
            new Case(List.of("encode", png.toString(), "-", out), 2, "- reads standard input for one picture only"),
            new Case(List.of("decode", anim, out, "--all-passes"), 2, "loops for ever"),
            new Case(List.of("decode", anim, out, "--passes", "0"), 2, "--passes takes a number of 1 or more"),
            new Case(List.of("decode", anim, out, "--passes", "two"), 2, "--passes takes a whole number"),
            new Case(List.of("decode", anim, out, "--frames", "3-2"), 2, "--frames takes FROM-TO or N"),
            new Case(List.of("decode", anim, out, "--frames", "0"), 2, "--frames takes FROM-TO or N"),
            new Case(List.of("decode", anim, out, "--frames", "2-5"), 2, "has 4 frames: --frames must lie within 1-4"),
            new Case(List.of("decode", anim, out, "--frames", "1", "--passes", "2"), 2, "give one of"),
            new Case(List.of("encode", png.toString(), out, "--quality", "101"), 2, "bad quality '101'"),
            new Case(List.of("encode", png.toString(), out, "--quality", "high"), 2, "bad quality 'high'"),
            new Case(List.of("encode", notImage.toString(), out), 1, "not.png: not an image that can be read"),
            new Case(List.of("encode", png.toString(), dir.resolve("nowhere/out.webp").toString()), 1,
                "cannot write"),
            new Case(List.of("encode", png.toString(), wide.toString(), out), 1,
                "wide.png: 5 x 4, but the first frame is 4 x 4"),
            new Case(List.of("encode", png.toString(), notImage.toString(), out), 1, "not.png: not an image"),
            new Case(List.of("encode", png.toString(), png.toString(), out, "--duration", "-1"), 2,
                "--duration takes 0 to 16777215"),
            new Case(List.of("encode", png.toString(), out, "--loop", "70000"), 2, "--loop takes 0 to 65535"),
            new Case(List.of("encode", png.toString(), out, "--max-size", "0"), 2, "--max-size takes a number of bytes"),
            new Case(List.of("encode", png.toString(), out, "--max-size", "20"), 1, "even quality 0 takes"),
            new Case(List.of("encode", png.toString(), out, "--resize", "16383x16383"), 1,
                "in.png: cannot encode: the picture resized to 16383 x 16383 is more than the pixel budget of 67108864"),
            new Case(List.of("decode", anim, out, "--size", "25x16"), 2,
                "is 24 x 16: cannot show 25 x 16: only smaller sizes within the canvas"),
            new Case(List.of("decode", fixture("tall-canvas.webp"), out, "--size", "1x70001"), 2,
                "is 2 x 70002: cannot show 1 x 70001: the canvas's height and 70001 reduce to a ratio of over 65535"),
            new Case(List.of("encode", fixture("tall-canvas.webp"), out), 1, "tall-canvas.webp: "),
            new Case(List.of("encode", fixture("hostile-sixty-pixels-on-4096.gif"), out), 1,
                "60 frames of 4096 x 4096 are more work than its 920 bytes allow"),
            new Case(List.of("decode", anim, out, "--size", "12"), 2, "a size is WIDTHxHEIGHT"),
            new Case(List.of("decode", anim, out, "--size", "0x3"), 2, "a size is WIDTHxHEIGHT"),
            new Case(List.of("decode", anim, out, "--size", "2x2", "--width", "3"), 2, "give one of --size and --width"),
            new Case(List.of("encode", anim, out, "--resize", "48x4"), 2, "only smaller sizes within the canvas"),
            new Case(List.of("encode", png.toString(), out, "--crop", "4x4+1+0"), 2,
                "in.png is 4 x 4: the crop 4x4+1+0 does not lie within it"),
            new Case(List.of("encode", anim, out, "--crop", "30x2+0+0"), 2,
                "anim-loop0.webp is 24 x 16: the crop 30x2+0+0 does not lie within it"),
            new Case(List.of("encode", png.toString(), out, "--crop", "4x4"), 2, "a crop is WIDTHxHEIGHT+X+Y"),
            new Case(List.of("encode", png.toString(), out, "--kmin", "3"), 2, "--kmin and --kmax come together"),
            new Case(List.of("encode", png.toString(), out, "--kmin", "3", "--kmax", "3"), 2,
                "key frame distance must be 0 <= min < max"),
            new Case(List.of("encode", png.toString(), out, "--preset", "poster"), 2, "--preset takes default, picture"),
            new Case(List.of("encode", png.toString(), out, "--alpha-q", "101"), 2, "--alpha-q takes 0 to 100"),
            new Case(List.of("encode", png.toString(), out, "--method", "7"), 2, "--method takes 0 to 6"),
            new Case(List.of("set", anim, out), 2, "give what to change"),
            new Case(List.of("set", "-", out, "--icc", "-"), 2, "- reads standard input for one file only"),
            new Case(List.of("set", anim, out, "--exif", "-", "--xmp", "-"), 2, "- reads standard input for one file only"),
            new Case(List.of("set", fixture("still.webp"), out, "--loop", "2"), 1, "a still has no loop count to set"),
            new Case(List.of("set", notWebp.toString(), out, "--strip"), 1, "not a WebP file that libwebp's muxer reads"),
            new Case(List.of("encode", png.toString(), out, "--lossy", "--lossless"), 2, "exclude each other"),
            new Case(List.of("encode", fixture("gif-loop-3.gif"), out, "--loop", "2"), 2,
                "a GIF keeps its own durations and loop count"),
            new Case(List.of("encode", truncatedGif.toString(), out), 1, "cut.gif: cannot encode: malformed GIF"),
            new Case(List.of("info", anim, "--frobnicate"), 2, "unknown option '--frobnicate'"),
            new Case(List.of("info"), 2, "usage: tessary info IMAGE.webp"),
            new Case(List.of("transmogrify"), 2, "unknown command 'transmogrify'"));
    for (Case c : cases) {
      // /proc is Linux's.
      if (OS.WINDOWS.isCurrentOs() && c.args.contains("/proc/self/fdinfo")) continue;
      Result result = run(c.args.toArray(String[]::new));
      assertEquals(c.status, result.status, c.args + ": " + result.err);
      assertTrue(result.err.startsWith("tessary: "), result.err);
      assertTrue(result.err.contains(c.message), c.args + ": " + result.err);
      assertEquals(1, result.err.lines().count(), result.err);
      assertEquals("", result.out);
    }
    assertEquals(List.of("cut.gif", "in.png", "not.png", "not.webp", "wide.png"), Fixtures.listing(dir));
  }
}
