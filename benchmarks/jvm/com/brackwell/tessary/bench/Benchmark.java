package com.brackwell.tessary.bench;

import android.graphics.Bitmap;
import com.brackwell.tessary.Tessary;
import com.brackwell.tessary.WebPInfo;
import com.brackwell.tessary.host.HostLog;
import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.function.Consumer;

/**
 * The whole Java road of each workload (initialize, every frame of one pass, release) against the
 * limit (libwebp alone, {@link Limit}), side by side in one process, road by road, and
 * the peak memory of the Java road for the 12 MP still against a JVM that does nothing.
 *
 * <pre>
 *   Benchmark WORKLOAD_DIR            the table
 *   Benchmark --peak-rss IMAGE        peak RSS in KiB after three Java roads over IMAGE
 *   Benchmark --jvm-alone IMAGE       peak RSS in KiB of a JVM that reads IMAGE and loads the library
 *   Benchmark --profile java|limit IMAGE SECONDS  one side's roads over IMAGE for a while, for a
 *                                     profiler to watch
 * </pre>
 */
public final class Benchmark {
  private static final long MEASURE_NANOS = 4_000_000_000L;
  private static final int MIN_PAIRS = 15;

  record Workload(String title, String file) {}

  static final List<Workload> WORKLOADS =
      List.of(
          new Workload("sticker 64 x 64, 60 frames, translucent", "sticker-64.webp"),
          new Workload("sticker 128 x 128, 60 frames, translucent", "sticker-128.webp"),
          new Workload("480 x 270, 120 frames, photo pan", "pan-480x270.webp"),
          new Workload("1920 x 1080, 30 frames, sub-rectangles", "scene-1920x1080.webp"),
          new Workload("1000 x 1000 lossless still with alpha", "lossless-1000x1000.webp"),
          new Workload("4000 x 3000 lossy still (12 MP photo)", "photo-4000x3000.webp"));

  static final String PHOTO = "photo-4000x3000.webp";

  /** One workload, ready to decode either way. */
  static final class Subject {
    final byte[] bytes;
    final WebPInfo info = new WebPInfo();
    final ByteBuffer frame;
    final boolean animated;
    final long limitImage;

    Subject(Path file) throws IOException {
      bytes = Files.readAllBytes(file);
      try (Tessary probe = new Tessary()) {
        probe.initialize(bytes, info);
      }
      frame = Tessary.allocateFrameBuffer(info);
      animated = info.frameCount > 1;
      limitImage = Limit.prepare(bytes);
    }

    /** The Java road; answers an FNV-1a hash of the frames when asked to. */
    long javaRoad(boolean hash) {
      long[] fnv = {0xcbf29ce484222325L};
      road(
          decoder -> {
            decoder.nextFrame(frame, info);
            if (hash) fnv[0] = fnv1a(fnv[0], frame);
          });
      return fnv[0];
    }

    /** Initialize, {@code takeFrame} for every frame of one pass, release. */
    void road(Consumer<Tessary> takeFrame) {
      Tessary decoder = new Tessary();
      decoder.initialize(bytes, info);
      for (int delivered = 0; delivered < info.frameCount && decoder.hasNextFrame(); delivered++) {
        takeFrame.accept(decoder);
      }
      decoder.release();
    }

    void limitRoad() {
      Limit.decode(limitImage, frame, animated);
    }
  }

  static long fnv1a(long hash, ByteBuffer frame) {
    for (int i = 0; i < frame.capacity(); i++) hash = (hash ^ (frame.get(i) & 0xff)) * 0x100000001b3L;
    return hash;
  }

  /** Nanoseconds per road over {@code count} roads. */
  static double time(Runnable road, int count) {
    long start = System.nanoTime();
    for (int i = 0; i < count; i++) road.run();
    return (System.nanoTime() - start) / (double) count;
  }

  /**
   * Both sides road by road, in pairs whose order alternates, for a few seconds: on a shared,
   * noisy machine the two roads of a pair see the same load, so the median of the pairs' ratios
   * holds where the absolute times drift. Answers {median java, median limit, median ratio}, in
   * nanoseconds per road.
   */
  static double[] sideBySide(Runnable java, Runnable limit) {
    // Warm up both, so that the JIT and the allocator have settled.
    long warmUntil = System.nanoTime() + 800_000_000L;
    for (int i = 0; i < 3 || System.nanoTime() < warmUntil; i++) {
      java.run();
      limit.run();
    }
    List<Double> javaTimes = new ArrayList<>();
    List<Double> limitTimes = new ArrayList<>();
    List<Double> ratios = new ArrayList<>();
    long until = System.nanoTime() + MEASURE_NANOS;
    for (int pair = 0; pair < MIN_PAIRS || System.nanoTime() < until; pair++) {
      double javaTime;
      double limitTime;
      if (pair % 2 == 0) {
        javaTime = time(java, 1);
        limitTime = time(limit, 1);
      } else {
        limitTime = time(limit, 1);
        javaTime = time(java, 1);
      }
      javaTimes.add(javaTime);
      limitTimes.add(limitTime);
      ratios.add(javaTime / limitTime);
    }
    return new double[] {median(javaTimes), median(limitTimes), median(ratios)};
  }

  static double median(List<Double> values) {
    double[] sorted = values.stream().mapToDouble(Double::doubleValue).sorted().toArray();
    return sorted[sorted.length / 2];
  }

  static String duration(double nanos) {
    return nanos >= 1e6 ? String.format("%.2f ms", nanos / 1e6) : String.format("%.1f us", nanos / 1e3);
  }

  public static void main(String[] args) throws Exception {
    HostLog.setSink(HostLog.Sink.DISCARD);
    if (args.length == 2 && args[0].equals("--peak-rss")) {
      Subject subject = new Subject(Path.of(args[1]));
      for (int i = 0; i < 3; i++) subject.javaRoad(false);
      System.out.println(peakRssKiB());
      return;
    }
    if (args.length == 2 && args[0].equals("--jvm-alone")) {
      byte[] bytes = Files.readAllBytes(Path.of(args[1]));
      Tessary.checkWebPVersion();
      long peak = peakRssKiB();
      java.lang.ref.Reference.reachabilityFence(bytes);
      System.out.println(peak);
      return;
    }
    if (args.length == 4 && args[0].equals("--profile")) {
      Subject subject = new Subject(Path.of(args[2]));
      Runnable road = args[1].equals("limit") ? subject::limitRoad : () -> subject.javaRoad(false);
      long until = System.nanoTime() + Long.parseLong(args[3]) * 1_000_000_000L;
      int roads = 0;
      long start = System.nanoTime();
      while (System.nanoTime() < until) {
        road.run();
        roads++;
      }
      System.out.printf("%d roads, %s per road%n", roads, duration((System.nanoTime() - start) / (double) roads));
      return;
    }
    if (args.length != 1) {
      System.err.println("usage: Benchmark WORKLOAD_DIR | --peak-rss IMAGE | --jvm-alone IMAGE");
      System.exit(2);
    }
    Path dir = Path.of(args[0]);
    System.out.printf("%-44s %11s %11s %11s  %s%n", "workload", "Java road", "limit", "Java/limit", "frames");
    for (Workload workload : WORKLOADS) {
      Subject subject = new Subject(dir.resolve(workload.file));
      boolean identical = subject.javaRoad(true) == Limit.checksum(subject.limitImage, subject.frame, subject.animated);
      double[] times = sideBySide(() -> subject.javaRoad(false), subject::limitRoad);
      System.out.printf(
          "%-44s %11s %11s %11.3f  %s%n",
          workload.title, duration(times[0]), duration(times[1]), times[2],
          identical ? "identical" : "DIFFERENT");
      Limit.dispose(subject.limitImage);
    }
    for (String row : extraRows(dir)) System.out.println(row);
    System.out.println();
    System.out.println(peakMemoryRow(dir.resolve(PHOTO)));
  }

  /**
   * Frames into a premultiplied Bitmap, against the ByteBuffer road alone and against what a
   * caller paid before: the ByteBuffer road plus a premultiply pass in Java into the bitmap.
   */
  static List<String> extraRows(Path dir) throws IOException {
    List<String> rows = new ArrayList<>();
    rows.add("");
    rows.add(String.format("%-44s %11s %11s %11s  %s", "into a premultiplied Bitmap", "bitmap road",
        "ByteBuffer", "bitmap/BB", "ByteBuffer + premultiply pass in Java"));
    for (String file : List.of("sticker-128.webp", "scene-1920x1080.webp")) {
      Subject subject = new Subject(dir.resolve(file));
      Bitmap bitmap = Bitmap.createBitmap(subject.info.canvasWidth, subject.info.canvasHeight, Bitmap.Config.ARGB_8888);
      byte[] premultiplied = new byte[subject.frame.capacity()];
      Runnable bitmapRoad = () -> subject.road(decoder -> decoder.nextFrameToBitmap(bitmap, subject.info));
      Runnable bufferAndPass =
          () ->
              subject.road(
                  decoder -> {
                    decoder.nextFrame(subject.frame, subject.info);
                    premultiply(subject.frame, premultiplied);
                    bitmap.copyPixelsFromBuffer(ByteBuffer.wrap(premultiplied));
                  });
      double[] bitmapVsBuffer = sideBySide(bitmapRoad, () -> subject.javaRoad(false));
      double withPass = sideBySide(bufferAndPass, () -> subject.javaRoad(false))[0];
      rows.add(String.format("%-44s %11s %11s %11.3f  %s", file, duration(bitmapVsBuffer[0]),
          duration(bitmapVsBuffer[1]), bitmapVsBuffer[2], duration(withPass)));
      Limit.dispose(subject.limitImage);
    }
    return rows;
  }

  /** What a caller had to write: c * a / 255 per channel, rounded down. */
  static void premultiply(ByteBuffer straight, byte[] out) {
    for (int i = 0; i < out.length; i += 4) {
      int alpha = straight.get(i + 3) & 0xff;
      out[i] = (byte) ((straight.get(i) & 0xff) * alpha / 255);
      out[i + 1] = (byte) ((straight.get(i + 1) & 0xff) * alpha / 255);
      out[i + 2] = (byte) ((straight.get(i + 2) & 0xff) * alpha / 255);
      out[i + 3] = (byte) alpha;
    }
  }

  static String peakMemoryRow(Path photo) throws IOException, InterruptedException {
    long javaRoad = childPeakRss("--peak-rss", photo);
    long alone = childPeakRss("--jvm-alone", photo);
    WebPInfo info = new WebPInfo();
    try (Tessary probe = new Tessary()) {
      probe.initialize(Files.readAllBytes(photo), info);
    }
    long bufferKiB = info.frameBytes() / 1024;
    long encodedKiB = Files.size(photo) / 1024;
    long target = Math.round((alone + bufferKiB + encodedKiB) * 1.10);
    return String.format(
        "peak RSS, 12 MP still through Java: %d MiB; target: (JVM alone %d MiB + buffer %d MiB + encoded"
            + " copy %d MiB) + 10%% = %d MiB: %s",
        javaRoad / 1024, alone / 1024, bufferKiB / 1024, encodedKiB / 1024, target / 1024,
        javaRoad <= target ? "within" : "OVER");
  }

  static long childPeakRss(String mode, Path image) throws IOException, InterruptedException {
    String java = Path.of(System.getProperty("java.home"), "bin", "java").toString();
    Process child =
        new ProcessBuilder(
                java,
                "-Djava.library.path=" + System.getProperty("java.library.path"),
                "-cp", System.getProperty("java.class.path"),
                Benchmark.class.getName(), mode, image.toString())
            .redirectError(ProcessBuilder.Redirect.INHERIT)
            .start();
    String out = new String(child.getInputStream().readAllBytes()).trim();
    if (child.waitFor() != 0) throw new IOException(mode + " failed");
    return Long.parseLong(out);
  }

  static long peakRssKiB() throws IOException {
    for (String line : Files.readAllLines(Path.of("/proc/self/status"))) {
      if (line.startsWith("VmHWM:")) return Long.parseLong(line.replaceAll("[^0-9]", ""));
    }
    throw new IOException("no VmHWM in /proc/self/status");
  }
}
