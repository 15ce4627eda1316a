package com.brackwell.tessary;

import java.io.IOException;
import java.io.UncheckedIOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import java.util.stream.Collectors;
import java.util.stream.Stream;

/** The images made by the build's fixture generator, with the frames they decode to. */
final class Fixtures {
  static final int STILL_WIDTH = 37;
  static final int STILL_HEIGHT = 23;
  static final int ANIM_WIDTH = 24;
  static final int ANIM_HEIGHT = 16;
  static final int[] ANIM_END_TIMES = {40, 100, 180, 280};
  /** libwebp's report for an image without an animation chunk: opaque white. */
  static final int NO_BACKGROUND = 0xFFFFFFFF;

  private Fixtures() {}

  static Path dir() {
    return Path.of(System.getProperty("tessary.fixtures"));
  }

  static byte[] bytes(String name) {
    try {
      return Files.readAllBytes(dir().resolve(name));
    } catch (IOException e) {
      throw new UncheckedIOException(e);
    }
  }

  static byte[] still() {
    return bytes("still.webp");
  }

  static byte[] stillPixels() {
    return bytes("still.rgba");
  }

  static byte[] animation(int loopCount) {
    return bytes("anim-loop" + loopCount + ".webp");
  }

  /** Pixels of frame {@code index}, counted from 0 within a pass. */
  static byte[] animationPixels(int index) {
    return bytes("anim.frame" + (index + 1) + ".rgba");
  }

  /** libwebp's mux, demux and decoder versions. */
  static List<Integer> webpVersions() {
    try {
      return Files.readAllLines(dir().resolve("versions.txt")).stream().map(Integer::valueOf).toList();
    } catch (IOException e) {
      throw new UncheckedIOException(e);
    }
  }

  /** Names of the entries of a folder, sorted. */
  static List<String> listing(Path dir) {
    try (Stream<Path> files = Files.list(dir)) {
      return files.map(p -> p.getFileName().toString()).sorted().collect(Collectors.toList());
    } catch (IOException e) {
      throw new UncheckedIOException(e);
    }
  }

  /** PSNR in dB of the colour channels of RGBA pixels, alpha left out. */
  static double colourPsnr(byte[] expected, byte[] actual) {
    double squaredError = 0;
    for (int i = 0; i < expected.length; i++) {
      if (i % 4 == 3) continue;
      int diff = (expected[i] & 0xff) - (actual[i] & 0xff);
      squaredError += diff * diff;
    }
    double mse = squaredError / (expected.length / 4 * 3);
    return 10 * Math.log10(255.0 * 255.0 / Math.max(mse, 1e-9));
  }

  /** Whether two RGBA pictures have the same alpha everywhere. */
  static boolean sameAlpha(byte[] expected, byte[] actual) {
    for (int i = 3; i < expected.length; i += 4) {
      if (expected[i] != actual[i]) return false;
    }
    return true;
  }
}
