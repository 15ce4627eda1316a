package com.brackwell.tessary;

import android.graphics.Bitmap;
import com.brackwell.tessary.host.HostLog;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Random;

/**
 * Encodes a noisy bitmap, which compresses badly, to the path given, in a process of its own, and
 * prints the log records (and, with a second argument "options", the exception of the encoder with
 * options); lets a test put limits on that process alone.
 */
public final class EncodeInChild {
  private EncodeInChild() {}

  /**
   * Runs this program on {@code out} (with {@code extra} arguments) in a JVM limited to files of 4
   * KB; the VM ignores SIGXFSZ, so a write fails with EFBIG after the first blocks, as on a full
   * disk. Answers what it printed, once it has ended well.
   */
  static String runOnAFullDisk(Path out, String... extra) throws Exception {
    String java = Path.of(System.getProperty("java.home"), "bin", "java").toString();
    List<String> command =
        new ArrayList<>(
            List.of(
                "bash", "-c", "ulimit -f 4 && exec \"$@\"", "child",
                java,
                "-Djava.library.path=" + System.getProperty("java.library.path"),
                "-cp", System.getProperty("tessary.classpath"),
                EncodeInChild.class.getName(),
                out.toString()));
    command.addAll(List.of(extra));
    Process child = new ProcessBuilder(command).redirectErrorStream(true).start();
    String output = new String(child.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
    if (child.waitFor() != 0) throw new AssertionError("the child failed: " + output);
    return output;
  }

  public static void main(String[] args) {
    HostLog.setSink(HostLog.Sink.CAPTURE);
    Bitmap bitmap = Bitmap.createBitmap(128, 128, Bitmap.Config.ARGB_8888);
    Random random = new Random(7);
    for (int y = 0; y < 128; y++) {
      for (int x = 0; x < 128; x++) bitmap.setPixel(x, y, 0xFF000000 | random.nextInt(0x1000000));
    }
    if (args.length > 1 && args[1].equals("options")) {
      try {
        StillEncoder.encode(bitmap, args[0], EncodeOptions.builder().quality(100).build());
      } catch (java.io.IOException e) {
        System.out.println(e);
      }
    } else {
      Tessary.encodeRGBA(bitmap, args[0], 100);
    }
    for (HostLog.Record record : HostLog.drain()) System.out.println(record);
  }
}
