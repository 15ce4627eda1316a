package com.brackwell.tessary;

import java.io.ByteArrayOutputStream;
import java.nio.ByteBuffer;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;

/**
 * A desktop program as a user writes one: decodes every frame of one pass of the animation given,
 * encodes the last frame, meets failures that it is told of by exceptions (an encode into a
 * folder that does not exist, an image cut short, one over the pixel budget), and touches nothing
 * of the log; run in a process of its own so that a test sees what it leaves on stderr.
 */
public final class QuietChild {
  private QuietChild() {}

  /** Runs this program on {@code image} with {@code properties} ("-Dname=value"); answers its stderr. */
  static String stderrOf(Path image, String... properties) throws Exception {
    List<String> command = new ArrayList<>(List.of(Path.of(System.getProperty("java.home"), "bin", "java").toString(),
        "-Djava.library.path=" + System.getProperty("java.library.path")));
    command.addAll(List.of(properties));
    command.addAll(List.of("-cp", System.getProperty("tessary.classpath"), QuietChild.class.getName(), image.toString()));
    Process child = new ProcessBuilder(command).redirectOutput(ProcessBuilder.Redirect.DISCARD).start();
    // Copied rather than read whole: Windows' JDK 17 asks a pipe for its length first, which Wine
    // refuses.
    ByteArrayOutputStream err = new ByteArrayOutputStream();
    child.getErrorStream().transferTo(err);
    // Lines end in the system's way, as Java's own System.err lines do.
    String text = err.toString(StandardCharsets.UTF_8).replace(System.lineSeparator(), "\n");
    if (child.waitFor() != 0) throw new AssertionError("the child failed: " + text);
    return text;
  }

  public static void main(String[] args) throws Exception {
    try (Tessary decoder = new Tessary()) {
      WebPInfo info = new WebPInfo();
      decoder.initialize(Files.readAllBytes(Path.of(args[0])), info);
      ByteBuffer frame = Tessary.allocateFrameBuffer(info);
      for (int i = 0; i < info.frameCount; i++) decoder.nextFrame(frame);
      StillEncoder.encodeToBytes(frame, info.canvasWidth, info.canvasHeight, EncodeOptions.defaults());
      expectFailure(() -> StillEncoder.encode(frame, info.canvasWidth, info.canvasHeight,
          "/no-such-folder/out.webp", EncodeOptions.defaults()));
    }
    byte[] image = Files.readAllBytes(Path.of(args[0]));
    expectFailure(() -> Tessary.open(java.util.Arrays.copyOf(image, image.length - 1)).close());
    Limits.setPixelBudget(1);
    expectFailure(() -> Tessary.open(image).close());
  }

  private interface Failing {
    void run() throws Exception;
  }

  private static void expectFailure(Failing failing) {
    try {
      failing.run();
    } catch (Exception expected) {
      return;
    }
    throw new AssertionError("no exception");
  }
}
