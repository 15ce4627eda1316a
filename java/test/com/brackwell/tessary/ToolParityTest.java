package com.brackwell.tessary;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.awt.image.BufferedImage;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import javax.imageio.ImageIO;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/**
 * The tool's settings give the bytes of libwebp's own tools, built from the same libwebp: each
 * encoder setting as cwebp (stills) and gif2webp (GIF animations) take it, and {@code tessary set}
 * as webpmux -set and -strip.
 */
class ToolParityTest {
  @TempDir Path dir;
  Path picture;

  /** A translucent picture with colour under its transparent pixels, as a PNG. */
  @BeforeEach
  void picture() throws Exception {
    BufferedImage image = new BufferedImage(61, 47, BufferedImage.TYPE_INT_ARGB);
    for (int y = 0; y < image.getHeight(); y++) {
      for (int x = 0; x < image.getWidth(); x++) {
        int alpha = x < 8 ? 0 : Math.min(255, x * 5 + y);
        image.setRGB(x, y, alpha << 24 | (x * 4) << 16 | (y * 5) << 8 | (128 + x - y));
      }
    }
    picture = dir.resolve("picture.png");
    ImageIO.write(image, "png", picture.toFile());
  }

  static byte[] tool(Path out, String... command) throws Exception {
    Files.deleteIfExists(out);
    Process process = new ProcessBuilder(command).redirectErrorStream(true).start();
    String said = new String(process.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
    assertEquals(0, process.waitFor(), String.join(" ", command) + ": " + said);
    return Files.readAllBytes(out);
  }

  byte[] tessary(Path out, List<String> arguments) throws Exception {
    CliTest.Result result = CliTest.run(arguments.toArray(String[]::new));
    assertEquals(0, result.status(), arguments + ": " + result.err());
    return Files.readAllBytes(out);
  }

  @ParameterizedTest(name = "[{0}]")
  @CsvSource(delimiter = '|', value = {
      "''|''",
      "--quality 42|-q 42",
      "--preset photo|-preset photo",
      "--preset text --quality 50|-preset text -q 50",
      "--preset icon --sharp-yuv|-preset icon -sharp_yuv",
      "--alpha-q 30|-alpha_q 30",
      "--near-lossless 40|-near_lossless 40",
      "--sharp-yuv|-sharp_yuv",
      "--af|-af",
      "--mt|-mt",
      "--method 6|-m 6",
      "--exact|-exact",
      "--lossless --quality 20 --method 2|-lossless -q 20 -m 2",
      "--crop 40x30+5+7|-crop 5 7 40 30",
      "--resize 40x30|-resize 40 30",
      "--crop 50x40+3+3 --resize 20x25 --exact|-crop 3 3 50 40 -resize 20 25 -exact",
      "--lossless --resize 33x33|-lossless -resize 33 33"})
  void aStillIsCwebps(String ours, String theirs) throws Exception {
    assertEncodeIsTheTools(picture, ours, List.of("cwebp", "-quiet"), theirs);
  }

  /** A WebP still cropped and resized, smaller and larger, gives cwebp's bytes for the same WebP. */
  @ParameterizedTest(name = "[{0}]")
  @CsvSource(delimiter = '|', value = {
      "--resize 40x30|-resize 40 30",
      "--resize 90x70|-resize 90 70",
      "--crop 40x30+5+7 --resize 80x60|-crop 5 7 40 30 -resize 80 60",
      "--lossless --resize 33x33|-lossless -resize 33 33"})
  void aWebPStillIsCwebps(String ours, String theirs) throws Exception {
    Path webp = dir.resolve("picture.webp");
    tool(webp, "cwebp", "-quiet", "-q", "80", picture.toString(), "-o", webp.toString());
    assertEncodeIsTheTools(webp, ours, List.of("cwebp", "-quiet"), theirs);
  }

  @ParameterizedTest(name = "{0}")
  @CsvSource(delimiter = '|', value = {
      "--mixed|-mixed",
      "--min-size|-min_size",
      "--kmin 2 --kmax 4|-kmin 2 -kmax 4",
      "--method 2|-m 2",
      "--near-lossless 60|-near_lossless 60",
      "--lossy --sharp-yuv --quality 40|-lossy -sharp_yuv -q 40",
      "--mt|-mt"})
  void aGifIsGif2webps(String ours, String theirs) throws Exception {
    assertEncodeIsTheTools(Fixtures.dir().resolve("gif-transparency.gif"), ours,
        List.of("gif2webp", "-quiet", "-metadata", "all"), theirs);
  }

  /** {@code tessary encode INPUT OUT ours} writes the bytes of {@code tool theirs INPUT -o OUT}. */
  private void assertEncodeIsTheTools(Path input, String ours, List<String> tool, String theirs) throws Exception {
    Path expected = dir.resolve("tool.webp");
    List<String> command = new ArrayList<>(tool);
    command.addAll(words(theirs));
    command.addAll(List.of(input.toString(), "-o", expected.toString()));
    byte[] reference = tool(expected, command.toArray(String[]::new));
    Path out = dir.resolve("tessary.webp");
    List<String> encode = new ArrayList<>(List.of("encode", input.toString(), out.toString()));
    encode.addAll(words(ours));
    assertArrayEquals(reference, tessary(out, encode));
  }

  /** Each change alone and several in a row, on a still and an animation, as webpmux makes them. */
  @Test
  void setIsWebpmuxs() throws Exception {
    Path icc = Files.write(dir.resolve("profile.icc"), java.awt.color.ICC_Profile.getInstance(
        java.awt.color.ColorSpace.CS_LINEAR_RGB).getData());
    Path exif = Files.write(dir.resolve("exif.bin"), "Exif\0\0 some EXIF".getBytes(StandardCharsets.ISO_8859_1));
    Path xmp = Files.write(dir.resolve("meta.xmp"), "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>".getBytes(StandardCharsets.UTF_8));
    Path animation = Fixtures.dir().resolve("anim-loop3.webp");
    record Step(String from, List<String> ours, List<List<String>> webpmux) {}
    List<Step> steps = List.of(
        new Step("anim", List.of("--icc", icc.toString()), List.of(List.of("-set", "icc", icc.toString()))),
        new Step("still", List.of("--xmp", xmp.toString()), List.of(List.of("-set", "xmp", xmp.toString()))),
        new Step("anim", List.of("--loop", "7"), List.of(List.of("-set", "loop", "7"))),
        new Step("anim", List.of("--exif", exif.toString(), "--icc", icc.toString()),
            List.of(List.of("-set", "icc", icc.toString()), List.of("-set", "exif", exif.toString()))),
        new Step("tagged", List.of("--strip"), List.of(List.of("-strip", "icc"), List.of("-strip", "exif"))));
    Path withIcc = dir.resolve("with-icc.webp");
    tool(withIcc, "webpmux", "-set", "icc", icc.toString(), animation.toString(), "-o", withIcc.toString());
    Path tagged = dir.resolve("tagged.webp");
    tool(tagged, "webpmux", "-set", "exif", exif.toString(), withIcc.toString(), "-o", tagged.toString());
    for (Step step : steps) {
      Path from = switch (step.from) {
        case "anim" -> animation;
        case "still" -> Fixtures.dir().resolve("still.webp");
        default -> tagged;
      };
      Path theirs = from;
      for (int i = 0; i < step.webpmux.size(); i++) {
        Path next = dir.resolve("webpmux-" + i + ".webp");
        List<String> command = new ArrayList<>(List.of("webpmux"));
        command.addAll(step.webpmux.get(i));
        command.addAll(List.of(theirs.toString(), "-o", next.toString()));
        tool(next, command.toArray(String[]::new));
        theirs = next;
      }
      Path ours = dir.resolve("set.webp");
      List<String> set = new ArrayList<>(List.of("set", from.toString(), ours.toString()));
      set.addAll(step.ours);
      assertArrayEquals(Files.readAllBytes(theirs), tessary(ours, set), step.ours.toString());
    }
  }

  /** A change of metadata leaves the pictures' bytes alone, where encoding again would not. */
  @Test
  void setKeepsThePicturesThatEncodingAgainWouldChange() throws Exception {
    byte[] lossy = Files.readAllBytes(Fixtures.dir().resolve("anim-loop3.webp"));
    byte[] changed = ContainerEdit.builder().loopCount(9).xmpMetadata("<x/>".getBytes(StandardCharsets.UTF_8))
        .build().applyTo(lossy);
    try (Tessary before = Tessary.open(lossy); Tessary after = Tessary.open(changed)) {
      assertEquals(9, after.info().loopCount);
      assertArrayEquals("<x/>".getBytes(StandardCharsets.UTF_8), after.xmpMetadata());
      for (int i = 0; i < before.info().frameCount; i++) {
        int[] a = new int[24 * 16];
        int[] b = new int[24 * 16];
        before.nextFrame(a, 0, 24);
        after.nextFrame(b, 0, 24);
        assertArrayEquals(a, b, "frame " + i);
      }
    }
    byte[] stripped = ContainerEdit.builder().stripAll().build().applyTo(changed);
    try (Tessary bare = Tessary.open(stripped)) {
      assertEquals(null, bare.xmpMetadata());
    }
    assertTrue(Arrays.equals(stripped, ContainerEdit.builder().stripAll().build().applyTo(stripped)),
        "stripping what is gone changes nothing");
  }

  private static List<String> words(String arguments) {
    return arguments.isBlank() ? List.of() : Arrays.asList(arguments.trim().split(" +"));
  }
}
