package com.brackwell.tessary;

import java.nio.ByteBuffer;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.util.List;

/**
 * Adds frames to an animation encoder with a size target, which keeps every frame whole, until the
 * native side runs out of memory, in a process whose address space is limited; then shows that the
 * VM goes on, and prints what happened.
 */
public final class OutOfMemoryChild {
  private OutOfMemoryChild() {}

  /** Runs this program in a JVM of at most {@code kilobytes} of address space; answers what it printed. */
  static String runWithAddressSpace(long kilobytes) throws Exception {
    String java = Path.of(System.getProperty("java.home"), "bin", "java").toString();
    List<String> command =
        List.of(
            "bash", "-c", "ulimit -v " + kilobytes + " && exec \"$@\"", "child", java,
            // A small heap and code cache, and few malloc arenas, so that the VM itself fits.
            "-Xmx64m", "-XX:MaxMetaspaceSize=64m", "-XX:ReservedCodeCacheSize=32m",
            "-XX:CompressedClassSpaceSize=32m", "-XX:+UseSerialGC",
            "-Djava.library.path=" + System.getProperty("java.library.path"),
            "-cp", System.getProperty("tessary.classpath"),
            OutOfMemoryChild.class.getName());
    ProcessBuilder builder = new ProcessBuilder(command).redirectErrorStream(true);
    builder.environment().put("MALLOC_ARENA_MAX", "2");
    Process child = builder.start();
    String output = new String(child.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
    int status = child.waitFor();
    return "status " + status + "\n" + output;
  }

  public static void main(String[] args) throws Exception {
    int side = 2048;
    ByteBuffer frame = ByteBuffer.allocateDirect(side * side * 4);
    EncodeOptions target = EncodeOptions.builder().maxBytes(100_000).build();
    int added = 0;
    try (AnimationEncoder encoder = new AnimationEncoder(side, side, target)) {
      while (added < 1000) {
        encoder.addFrame(frame, 40);
        added++;
      }
      System.out.println("never ran out after " + added + " frames");
    } catch (OutOfMemoryError expected) {
      System.out.println("OutOfMemoryError after " + added + " frames: " + expected.getMessage());
    }
    ByteBuffer pixel = ByteBuffer.allocateDirect(4);
    byte[] still = StillEncoder.encodeToBytes(pixel, 1, 1, EncodeOptions.defaults());
    System.out.println("alive: a still of " + still.length + " bytes");
  }
}
