package com.brackwell.tessary;

import java.io.IOException;
import java.io.UncheckedIOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;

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
}
