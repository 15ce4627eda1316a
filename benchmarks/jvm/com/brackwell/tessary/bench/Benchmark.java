package com.brackwell.tessary.bench;

import android.graphics.Bitmap;
import com.brackwell.tessary.AnimationEncoder;
import com.brackwell.tessary.EncodeOptions;
import com.brackwell.tessary.GifConverter;
import com.brackwell.tessary.RetainedFrame;
import com.brackwell.tessary.StillEncoder;
import com.brackwell.tessary.Tessary;
import com.brackwell.tessary.WebPInfo;
import com.brackwell.tessary.host.HostLog;
import java.awt.image.BufferedImage;
import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import java.util.Random;
import java.util.function.Consumer;
import javax.imageio.ImageIO;

/**
 * The whole Java road of each workload (initialize, every frame of one pass, release) against
 * libwebp alone ({@link Limit}: for animations its animation decoder plus one copy per frame, the
 * road Tessary took before composing frames itself) and against the floor (one canvas composed in
 * C++ without JNI) and against the retained road, side by side in one process, road by road; then the Bitmap road, long
 * animations of tiny frames, native memory per decoder and the peak memory of the 12 MP still.
 *
 * <pre>
 *   Benchmark WORKLOAD_DIR            the tables
 *   Benchmark --peak-rss IMAGE        peak RSS in KiB after three Java roads over IMAGE
 *   Benchmark --jvm-alone IMAGE       peak RSS in KiB of a JVM that reads IMAGE and loads the library
 *   Benchmark --held java|libwebp IMAGE  RSS in KiB that 8 decoders add after one frame each
 *   Benchmark --call-cost             nanoseconds per call of the entry points on an inert decoder
 *   Benchmark --decode WORKLOAD_DIR   the decoding tables alone
 *   Benchmark --players WORKLOAD_DIR  the players' tables alone
 *   Benchmark --arriving WORKLOAD_DIR files arriving in pieces against whole files, alone
 *   Benchmark --encode WORKLOAD_DIR   the encoding table alone
 *   Benchmark --bitmap WORKLOAD_DIR   the Bitmap table alone
 *   Benchmark --target WORKLOAD_DIR   the table of frames at a target size alone
 *   Benchmark --profile java|lean|retained|quarter|bitmap|libwebp|floor IMAGE SECONDS  one side's roads over IMAGE for a
 *                                     while, for a profiler to watch
 * </pre>
 */
public final class Benchmark {
  private static final long MEASURE_NANOS = 4_000_000_000L;
  private static final int MIN_ROUNDS = 15;
  private static final int HELD_DECODERS = 8;

  record Workload(String title, String file) {}

  static final List<Workload> WORKLOADS =
      List.of(
          new Workload("sticker 64 x 64, 60 frames, translucent", "sticker-64.webp"),
          new Workload("sticker 128 x 128, 60 frames, translucent", "sticker-128.webp"),
          new Workload("sticker 512 x 512, 48 frames, moving disc", "sticker-512.webp"),
          new Workload("the same, lossless", "sticker-512-lossless.webp"),
          new Workload("480 x 270, 120 frames, photo pan", "pan-480x270.webp"),
          new Workload("1920 x 1080, 30 frames, sub-rectangles", "scene-1920x1080.webp"),
          new Workload("1000 x 1000 lossless still with alpha", "lossless-1000x1000.webp"),
          new Workload("4000 x 3000 lossy still (12 MP photo)", "photo-4000x3000.webp"));

  static final String PHOTO = "photo-4000x3000.webp";
  static final String SCENE = "scene-1920x1080.webp";
  static final int[] TINY_FRAME_COUNTS = {10_000, 50_000, 100_000};

  /** One workload, ready to decode every way. */
  static final class Subject {
    final byte[] bytes;
    final WebPInfo info = new WebPInfo();
    final ByteBuffer frame;
    final boolean animated;
    final long limitImage;

    // Destinations that keep their pixels, for the retained road: one, or
    // two in turn. Made when that road first runs, so that the roads measured
    // for memory do not hold them.
    private ByteBuffer[] retainedBuffers;
    private RetainedFrame[] retained;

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

    /**
     * The lean road: {@code nextFrame(buffer)} for every frame of one pass; answers an FNV-1a hash
     * of the frames when asked to.
     */
    long leanRoad(boolean hash) {
      long fnv = 0xcbf29ce484222325L;
      Tessary decoder = new Tessary();
      decoder.initialize(bytes, info);
      for (int delivered = 0; delivered < info.frameCount && decoder.nextFrame(frame) >= 0; delivered++) {
        if (hash) fnv = fnv1a(fnv, frame);
      }
      decoder.release();
      return fnv;
    }

    /**
     * The retained road: {@code nextFrameInto(destination)} for every frame of one pass, into
     * {@code destinations} destinations in turn; answers an FNV-1a hash of the frames when asked
     * to.
     */
    long retainedRoad(int destinations, boolean hash) {
      if (retained == null) {
        retainedBuffers = new ByteBuffer[] {Tessary.allocateFrameBuffer(info), Tessary.allocateFrameBuffer(info)};
        retained = new RetainedFrame[] {RetainedFrame.of(retainedBuffers[0]), RetainedFrame.of(retainedBuffers[1])};
      }
      long fnv = 0xcbf29ce484222325L;
      Tessary decoder = new Tessary();
      decoder.initialize(bytes, info);
      for (int delivered = 0; delivered < info.frameCount; delivered++) {
        if (decoder.nextFrameInto(retained[delivered % destinations]) < 0) break;
        if (hash) fnv = fnv1a(fnv, retainedBuffers[delivered % destinations]);
      }
      decoder.release();
      return fnv;
    }

    /**
     * The lean road at a target size: {@code setTargetSize(width, height)} before the first
     * frame, then {@code nextFrame(buffer)} for every frame of one pass into {@code target}.
     */
    void targetRoad(int width, int height, ByteBuffer target) {
      Tessary decoder = new Tessary();
      decoder.initialize(bytes, info);
      decoder.setTargetSize(width, height, null);
      for (int delivered = 0; delivered < info.frameCount && decoder.nextFrame(target) >= 0; delivered++) {
        // Each frame lands in the buffer; nothing else to do with it.
      }
      decoder.release();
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

    void libwebpRoad() {
      Limit.decode(limitImage, frame, animated, false);
    }

    void floorRoad() {
      Limit.decode(limitImage, frame, animated, true);
    }

    boolean framesIdentical() {
      long java = javaRoad(true);
      return java == leanRoad(true)
          && java == retainedRoad(1, true)
          && java == retainedRoad(2, true)
          && java == Limit.checksum(limitImage, frame, animated, false)
          && java == Limit.checksum(limitImage, frame, animated, true);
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

  /** Median time of each road and median ratio of each pair of roads over the rounds. */
  record Timings(double[] times, double[][] ratios) {
    double time(int road) {
      return times[road];
    }

    /** Median over the rounds of road {@code a}'s time over road {@code b}'s. */
    double ratio(int a, int b) {
      return ratios[a][b];
    }
  }

  /**
   * Every road once per round, in an order that rotates from round to round, for a few seconds: on
   * a shared, noisy machine the roads of a round see the same load, so the median of the rounds'
   * ratios holds where the absolute times drift.
   */
  static Timings sideBySide(List<Runnable> roads) {
    return sideBySide(roads, MIN_ROUNDS);
  }

  static Timings sideBySide(List<Runnable> roads, int minRounds) {
    // Warm up all, so that the JIT and the allocator have settled.
    long warmUntil = System.nanoTime() + 800_000_000L;
    for (int i = 0; i < 3 || System.nanoTime() < warmUntil; i++) roads.forEach(Runnable::run);
    int count = roads.size();
    List<double[]> rounds = new ArrayList<>();
    // Each round takes the roads in a new order: a road that always ran
    // after the same one would inherit what that one left in the caches and
    // the allocator.
    List<Integer> order = new ArrayList<>();
    for (int road = 0; road < count; road++) order.add(road);
    Random shuffler = new Random(count);
    long until = System.nanoTime() + MEASURE_NANOS;
    for (int round = 0; round < minRounds || System.nanoTime() < until; round++) {
      double[] roundTimes = new double[count];
      Collections.shuffle(order, shuffler);
      for (int road : order) roundTimes[road] = time(roads.get(road), 1);
      rounds.add(roundTimes);
    }
    double[] times = new double[count];
    double[][] ratios = new double[count][count];
    for (int a = 0; a < count; a++) {
      int road = a;
      times[a] = median(rounds.stream().map(t -> t[road]).toList());
      for (int b = 0; b < count; b++) {
        int other = b;
        ratios[a][b] = median(rounds.stream().map(t -> t[road] / t[other]).toList());
      }
    }
    return new Timings(times, ratios);
  }

  static double median(List<Double> values) {
    double[] sorted = values.stream().mapToDouble(Double::doubleValue).sorted().toArray();
    return sorted[sorted.length / 2];
  }

  static String duration(double nanos) {
    if (nanos >= 1e9) return String.format("%.2f s", nanos / 1e9);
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
    if (args.length == 2 && args[0].equals("--decode")) {
      for (String row : decodeRows(Path.of(args[1]))) System.out.println(row);
      return;
    }
    if (args.length == 2 && args[0].equals("--players")) {
      for (String row : PlayerBenchmark.rows(Path.of(args[1]))) System.out.println(row);
      return;
    }
    if (args.length == 2 && args[0].equals("--arriving")) {
      for (String row : ArrivingBenchmark.rows(Path.of(args[1]))) System.out.println(row);
      return;
    }
    if (args.length == 2 && args[0].equals("--encode")) {
      for (String row : encodeRows(Path.of(args[1]))) System.out.println(row);
      return;
    }
    if (args.length == 2 && args[0].equals("--bitmap")) {
      for (String row : bitmapRows(Path.of(args[1]))) System.out.println(row);
      return;
    }
    if (args.length == 2 && args[0].equals("--target")) {
      for (String row : targetRows(Path.of(args[1]))) System.out.println(row);
      return;
    }
    if (args.length == 2 && args[0].equals("--imageio")) {
      for (String row : ImageIOBenchmark.rows(Path.of(args[1]))) System.out.println(row);
      return;
    }
    if (args.length == 1 && args[0].equals("--call-cost")) {
      for (String row : callCostRows()) System.out.println(row);
      return;
    }
    if (args.length == 3 && args[0].equals("--held")) {
      System.out.println(heldKiB(args[1], Path.of(args[2])));
      return;
    }
    if (args.length == 4 && args[0].equals("--profile")) {
      Subject subject = new Subject(Path.of(args[2]));
      Runnable road =
          switch (args[1]) {
            case "libwebp" -> subject::libwebpRoad;
            case "floor" -> subject::floorRoad;
            case "lean" -> () -> subject.leanRoad(false);
            case "retained" -> () -> subject.retainedRoad(1, false);
            case "quarter" -> {
              int width = quarter(subject.info.canvasWidth);
              int height = quarter(subject.info.canvasHeight);
              ByteBuffer target = ByteBuffer.allocateDirect(width * height * 4);
              yield () -> subject.targetRoad(width, height, target);
            }
            case "less1", "less32" -> {
              int shrink = Integer.parseInt(args[1].substring("less".length()));
              int width = subject.info.canvasWidth - shrink;
              int height = subject.info.canvasHeight - shrink;
              ByteBuffer target = ByteBuffer.allocateDirect(width * height * 4);
              yield () -> subject.targetRoad(width, height, target);
            }
            case "bitmap" -> {
              Bitmap bitmap =
                  Bitmap.createBitmap(subject.info.canvasWidth, subject.info.canvasHeight, Bitmap.Config.ARGB_8888);
              yield () -> subject.road(decoder -> decoder.nextFrameToBitmap(bitmap, subject.info));
            }
            default -> () -> subject.javaRoad(false);
          };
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
      System.err.println("usage: Benchmark WORKLOAD_DIR | --peak-rss IMAGE | --jvm-alone IMAGE | --held java|libwebp IMAGE");
      System.exit(2);
    }
    Path dir = Path.of(args[0]);
    for (String row : decodeRows(dir)) System.out.println(row);
    for (String row : bitmapRows(dir)) System.out.println(row);
    System.out.println();
    for (String row : targetRows(dir)) System.out.println(row);
    System.out.println();
    for (String row : encodeRows(dir)) System.out.println(row);
    System.out.println();
    for (String row : tinyFrameRows(dir)) System.out.println(row);
    System.out.println();
    for (String row : ImageIOBenchmark.rows(dir)) System.out.println(row);
    System.out.println();
    for (String row : ArrivingBenchmark.rows(dir)) System.out.println(row);
    System.out.println();
    for (String row : PlayerBenchmark.rows(dir)) System.out.println(row);
    System.out.println();
    System.out.println(heldMemoryRow(dir.resolve(SCENE)));
    System.out.println(peakMemoryRow(dir.resolve(PHOTO)));
  }

  /**
   * Every workload decoded by every road side by side: the Java road, the lean road, libwebp's
   * animation decoder plus one copy, the floor, and the retained road into one destination and into
   * two in turn.
   */
  static List<String> decodeRows(Path dir) throws IOException {
    List<String> rows = new ArrayList<>();
    rows.add(String.format(
        "%-44s %10s %10s %10s %10s %8s %8s %8s %13s %11s  %s",
        "workload", "Java road", "lean road", "libwebp", "floor", "Java/lw", "lean/lw", "lean/fl",
        "retained/lean", "retained/lw", "frames"));
    List<String> doubleBuffered = new ArrayList<>();
    doubleBuffered.add("");
    doubleBuffered.add(String.format("%-44s %13s %13s", "two retained destinations in turn", "retained/lean",
        "retained/lw"));
    for (Workload workload : WORKLOADS) {
      Subject subject = new Subject(dir.resolve(workload.file));
      boolean identical = subject.framesIdentical();
      Timings m =
          sideBySide(
              List.of(
                  () -> subject.javaRoad(false),
                  () -> subject.leanRoad(false),
                  subject::libwebpRoad,
                  subject::floorRoad,
                  () -> subject.retainedRoad(1, false),
                  () -> subject.retainedRoad(2, false)));
      rows.add(String.format(
          "%-44s %10s %10s %10s %10s %8.3f %8.3f %8.3f %13.3f %11.3f  %s",
          workload.title, duration(m.time(0)), duration(m.time(1)), duration(m.time(2)), duration(m.time(3)),
          m.ratio(0, 2), m.ratio(1, 2), m.ratio(1, 3), m.ratio(4, 1), m.ratio(4, 2),
          identical ? "identical" : "DIFFERENT"));
      doubleBuffered.add(String.format("%-44s %13.3f %13.3f", workload.title, m.ratio(5, 1), m.ratio(5, 2)));
      Limit.dispose(subject.limitImage);
    }
    rows.addAll(doubleBuffered);
    return rows;
  }

  /**
   * Frames into a premultiplied Bitmap, against the ByteBuffer road alone and against what a
   * caller paid before: the ByteBuffer road plus a premultiply pass in Java into the bitmap.
   */
  static List<String> bitmapRows(Path dir) throws IOException {
    List<String> rows = new ArrayList<>();
    rows.add("");
    rows.add(String.format("%-44s %10s %10s %10s  %s", "into a premultiplied Bitmap", "bitmap road",
        "ByteBuffer", "bitmap/BB", "ByteBuffer + premultiply pass in Java"));
    for (String file : List.of("sticker-128.webp", "sticker-512.webp", SCENE)) {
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
      Timings m = sideBySide(List.of(bitmapRoad, () -> subject.javaRoad(false), bufferAndPass));
      rows.add(String.format("%-44s %10s %10s %10.3f  %s", file, duration(m.time(0)), duration(m.time(1)),
          m.ratio(0, 1), duration(m.time(2))));
      Limit.dispose(subject.limitImage);
    }
    return rows;
  }

  /** An encode workload: the frames of {@code source} as decoded, encoded again. */
  record EncodeWorkload(String title, String source, boolean lossless) {}

  static final List<EncodeWorkload> ENCODE_WORKLOADS =
      List.of(
          new EncodeWorkload("512 x 512 sticker, 48 frames, lossy 75", "sticker-512.webp", false),
          new EncodeWorkload("the same, lossless", "sticker-512.webp", true),
          new EncodeWorkload("4000 x 3000 photo, lossy 75", PHOTO, false));

  /**
   * Encoding: the Java road (AnimationEncoder, or Tessary.encode for a still, from RGBA in memory
   * to a file) against libwebp's own tool at the same settings (img2webp for animations, cwebp for
   * the still, from PNG files to a file, in a process of its own) and against libwebp's encoders
   * alone, in memory. Sizes should match the tools' within 2 %, times within 10 %.
   */
  static List<String> encodeRows(Path dir) throws Exception {
    List<String> rows = new ArrayList<>();
    rows.add(String.format("%-38s %10s %10s %10s %8s %8s %10s %10s %8s", "encoding", "Java road", "tool",
        "libwebp", "Java/tl", "Java/lw", "Java size", "tool size", "size"));
    Path out = Files.createDirectories(dir.resolve("encoded"));
    for (EncodeWorkload workload : ENCODE_WORKLOADS) {
      Frames frames = Frames.of(dir.resolve(workload.source), dir.resolve("png"));
      Path javaFile = out.resolve("java.webp");
      Path toolFile = out.resolve("tool.webp");
      EncodeOptions options = EncodeOptions.builder().lossless(workload.lossless).build();
      Runnable javaRoad = () -> frames.encode(options, javaFile);
      List<String> tool = new ArrayList<>();
      if (frames.count == 1) {
        tool.addAll(List.of("cwebp", "-quiet", "-q", "75", frames.pngs.get(0).toString(), "-o", toolFile.toString()));
      } else {
        tool.addAll(List.of("img2webp", "-o", toolFile.toString(), workload.lossless ? "-lossless" : "-lossy",
            "-q", "75", "-d", "40"));
        frames.pngs.forEach(png -> tool.add(png.toString()));
      }
      Runnable toolRoad = () -> run(tool);
      long[] limitSize = {0};
      Runnable limitRoad =
          () -> limitSize[0] = Limit.encode(frames.rgba, frames.width, frames.height, frames.count, 40,
              workload.lossless, 75);
      Timings m = sideBySide(List.of(javaRoad, toolRoad, limitRoad), 5);
      long javaSize = Files.size(javaFile);
      long toolSize = Files.size(toolFile);
      rows.add(String.format("%-38s %10s %10s %10s %8.3f %8.3f %10d %10d %8.3f", workload.title, duration(m.time(0)),
          duration(m.time(1)), duration(m.time(2)), m.ratio(0, 1), m.ratio(0, 2), javaSize, toolSize, (double) javaSize / toolSize));
    }
    rows.add(gifRow(dir, out));
    return rows;
  }

  /**
   * GIF conversion: GifConverter from the GIF file to a WebP file against gif2webp doing the same
   * in a process of its own, both at gif2webp's defaults (lossless) and keeping all metadata.
   */
  static String gifRow(Path dir, Path out) throws Exception {
    Path gif = dir.resolve("anim-480x270.gif");
    Path javaFile = out.resolve("java-gif.webp");
    Path toolFile = out.resolve("tool-gif.webp");
    Runnable javaRoad =
        () -> {
          try {
            GifConverter.toWebP(Files.readAllBytes(gif), javaFile.toString(), GifConverter.defaultOptions(), true);
          } catch (IOException e) {
            throw new IllegalStateException(e);
          }
        };
    Runnable toolRoad =
        () -> run(List.of("gif2webp", "-quiet", "-metadata", "all", gif.toString(), "-o", toolFile.toString()));
    Timings m = sideBySide(List.of(javaRoad, toolRoad), 3);
    long javaSize = Files.size(javaFile);
    long toolSize = Files.size(toolFile);
    return String.format("%-38s %10s %10s %10s %8.3f %8s %10d %10d %8.3f", "480 x 270 GIF, 100 frames, gif2webp",
        duration(m.time(0)), duration(m.time(1)), "-", m.ratio(0, 1), "-", javaSize, toolSize,
        (double) javaSize / toolSize);
  }

  static void run(List<String> command) {
    try {
      Process process =
          new ProcessBuilder(command).redirectOutput(ProcessBuilder.Redirect.DISCARD)
              .redirectError(ProcessBuilder.Redirect.DISCARD).start();
      if (process.waitFor() != 0) throw new IllegalStateException(command.get(0) + " failed");
    } catch (IOException | InterruptedException e) {
      throw new IllegalStateException(e);
    }
  }

  /** The frames of one pass of an image, in one direct buffer and as PNG files (made once). */
  static final class Frames {
    final int width;
    final int height;
    final int count;
    final ByteBuffer rgba;
    final List<Path> pngs = new ArrayList<>();

    private Frames(int width, int height, int count) {
      this.width = width;
      this.height = height;
      this.count = count;
      this.rgba = ByteBuffer.allocateDirect(Math.multiplyExact(width * height * 4, count));
    }

    static Frames of(Path image, Path pngDir) throws IOException {
      WebPInfo info = new WebPInfo();
      try (Tessary decoder = new Tessary()) {
        decoder.initialize(Files.readAllBytes(image), info);
        Frames frames = new Frames(info.canvasWidth, info.canvasHeight, info.frameCount);
        ByteBuffer frame = Tessary.allocateFrameBuffer(info);
        Path folder = Files.createDirectories(pngDir.resolve(image.getFileName().toString()));
        for (int i = 0; i < info.frameCount; i++) {
          decoder.nextFrame(frame, info);
          frames.rgba.put(frame.duplicate().clear());
          Path png = folder.resolve(String.format("frame-%03d.png", i));
          if (!Files.exists(png)) ImageIO.write(imageOf(frame, info.canvasWidth, info.canvasHeight), "png", png.toFile());
          frames.pngs.add(png);
        }
        frames.rgba.flip();
        return frames;
      }
    }

    /** The Java road: every frame into one encoder (or the still), written to {@code file}. */
    void encode(EncodeOptions options, Path file) {
      int frameBytes = width * height * 4;
      try {
        if (count == 1) {
          StillEncoder.encode(rgba, width, height, file.toString(), options);
          return;
        }
        try (AnimationEncoder encoder = new AnimationEncoder(width, height, options)) {
          for (int i = 0; i < count; i++) encoder.addFrame(rgba.duplicate().position(i * frameBytes), 40);
          encoder.finish(file.toString());
        }
      } catch (IOException e) {
        throw new IllegalStateException(e);
      }
    }

    static BufferedImage imageOf(ByteBuffer rgba, int width, int height) {
      BufferedImage image = new BufferedImage(width, height, BufferedImage.TYPE_INT_ARGB);
      int[] row = new int[width];
      for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
          int offset = (y * width + x) * 4;
          row[x] = (rgba.get(offset + 3) & 0xff) << 24 | (rgba.get(offset) & 0xff) << 16
              | (rgba.get(offset + 1) & 0xff) << 8 | (rgba.get(offset + 2) & 0xff);
        }
        image.setRGB(0, y, width, 1, row, 0, width);
      }
      return image;
    }
  }

  /**
   * One pass over animations of many 1 x 1 frames: the cost must grow with the frames, not with
   * their square. libwebp's animation decoder looks each frame up from the start of the list, so
   * it runs once, and not for the longest.
   */
  static List<String> tinyFrameRows(Path dir) throws IOException {
    List<String> rows = new ArrayList<>();
    rows.add(String.format("%-44s %10s %10s", "one pass over 1 x 1 frames", "Java road", "libwebp"));
    for (int count : TINY_FRAME_COUNTS) {
      Subject subject = new Subject(dir.resolve("frames-" + count + ".webp"));
      List<Double> java = new ArrayList<>();
      for (int i = 0; i < 3; i++) java.add(time(() -> subject.javaRoad(false), 1));
      String libwebp = count <= 50_000 ? duration(time(subject::libwebpRoad, 1)) : "(skipped)";
      rows.add(String.format("%-44s %10s %10s", count + " frames", duration(median(java)), libwebp));
      Limit.dispose(subject.limitImage);
    }
    rows.add(frameTableRow(dir.resolve("frames-10000.webp")));
    return rows;
  }

  /** The frame table of 10,000 frames, read without decoding (median of many reads). */
  static String frameTableRow(Path image) throws IOException {
    try (Tessary decoder = new Tessary()) {
      decoder.initialize(Files.readAllBytes(image), null);
      for (int i = 0; i < 200; i++) decoder.frameTable();
      List<Double> reads = new ArrayList<>();
      for (int i = 0; i < 101; i++) reads.add(time(decoder::frameTable, 1));
      return String.format("%-44s %10s", "frame table of 10000 frames, no decoding", duration(median(reads)));
    }
  }

  /**
   * What the entry points cost by themselves: calls on a decoder over bytes that are not WebP, which
   * does no decoding work, so that only finding, locking and the JNI lookups remain.
   */
  static List<String> callCostRows() throws IOException {
    Tessary decoder = new Tessary();
    WebPInfo info = new WebPInfo();
    decoder.initialize(new byte[] {1, 2, 3}, info);
    ByteBuffer buffer = ByteBuffer.allocateDirect(16);
    // A retained destination needs an image: a 1 x 1 still whose one frame
    // is taken, so that the calls find none left.
    byte[] still = StillEncoder.encodeToBytes(ByteBuffer.allocateDirect(4), 1, 1, EncodeOptions.builder().build());
    Tessary spent = Tessary.open(still);
    RetainedFrame destination = RetainedFrame.of(ByteBuffer.allocateDirect(4));
    spent.nextFrameInto(destination);
    List<String> rows = new ArrayList<>();
    record Case(String name, Runnable call) {}
    for (Case c :
        List.of(
            new Case("hasNextFrame()", decoder::hasNextFrame),
            new Case("nextFrame(buffer, null)", () -> decoder.nextFrame(buffer, null)),
            new Case("nextFrame(buffer, info)", () -> decoder.nextFrame(buffer, info)),
            new Case("nextFrame(buffer)", () -> decoder.nextFrame(buffer)),
            new Case("nextFrameInto(destination)", () -> spent.nextFrameInto(destination)))) {
      for (int i = 0; i < 2_000_000; i++) c.call.run();
      List<Double> rounds = new ArrayList<>();
      for (int round = 0; round < 15; round++) rounds.add(time(c.call, 200_000));
      rows.add(String.format("%-28s %6.0f ns", c.name, median(rounds)));
    }
    decoder.release();
    spent.release();
    return rows;
  }

  /**
   * RSS that {@link #HELD_DECODERS} decoders of the image add, each after one frame, in KiB: by
   * the Java road ({@code java}), the Java road at a quarter of the size ({@code quarter}), or
   * libwebp's animation decoder.
   */
  static long heldKiB(String side, Path image) throws IOException {
    byte[] bytes = Files.readAllBytes(image);
    List<Object> held = new ArrayList<>();
    long before = rssKiB();
    for (int i = 0; i < HELD_DECODERS; i++) {
      if (!side.equals("libwebp")) {
        Tessary decoder = new Tessary();
        WebPInfo info = new WebPInfo();
        decoder.initialize(bytes, info);
        if (side.equals("quarter")) decoder.setTargetSize(quarter(info.canvasWidth), quarter(info.canvasHeight), info);
        if (side.startsWith("less")) {
          int shrink = Integer.parseInt(side.substring("less".length()));
          decoder.setTargetSize(info.canvasWidth - shrink, info.canvasHeight - shrink, info);
        }
        decoder.nextFrame(null, info);
        held.add(decoder);
      } else {
        held.add(Limit.holdLibwebpDecoder(bytes));
      }
    }
    long after = rssKiB();
    java.lang.ref.Reference.reachabilityFence(held);
    return (after - before) / HELD_DECODERS;
  }

  static String heldMemoryRow(Path image) throws IOException, InterruptedException {
    long java = childKiB("--held", "java", image);
    long libwebp = childKiB("--held", "libwebp", image);
    return String.format(
        "native memory per decoder of the 1080p animation, after one frame: %.1f MiB; with libwebp's"
            + " animation decoder (its two canvases, its demuxer, and the encoded copy and demuxer"
            + " of the road before): %.1f MiB",
        java / 1024.0, libwebp / 1024.0);
  }

  static int quarter(int side) {
    return Math.max(1, side / 4);
  }

  /**
   * Frames at a quarter of their size (each side): the lean road at the target size against the
   * full-size lean road and against full-size composing in C++ with an area-average downscale of
   * every frame; the still against libwebp decoding it whole; and the native memory each decoder
   * holds, in child processes.
   */
  static List<String> targetRows(Path dir) throws IOException, InterruptedException {
    List<String> rows = new ArrayList<>();
    rows.add(String.format("%-44s %10s %10s %10s %9s %9s %12s %12s", "at a target size", "target",
        "full size", "downscale", "tg/full", "tg/down", "held target", "held full"));
    // A quarter of each side, and (the cases where kept split pixels would
    // cost most) a few pixels under the canvas.
    record Case(String file, int shrink) {}
    List<Case> cases = List.of(new Case(SCENE, 0), new Case("sticker-512.webp", 0),
        new Case("sticker-512-lossless.webp", 0), new Case("pan-480x270.webp", 0), new Case(PHOTO, 0),
        new Case("sticker-512.webp", 32), new Case("alpha-stripes-1024.webp", 1));
    for (Case c : cases) {
      String file = c.file();
      Subject subject = new Subject(dir.resolve(file));
      int width = c.shrink() == 0 ? quarter(subject.info.canvasWidth) : subject.info.canvasWidth - c.shrink();
      int height = c.shrink() == 0 ? quarter(subject.info.canvasHeight) : subject.info.canvasHeight - c.shrink();
      ByteBuffer target = ByteBuffer.allocateDirect(width * height * 4);
      Runnable targetRoad = () -> subject.targetRoad(width, height, target);
      Runnable fullRoad = subject.animated ? () -> subject.leanRoad(false) : subject::libwebpRoad;
      Runnable downscale = () -> Limit.decodeDownscaled(subject.limitImage, target, width, height);
      Timings m = sideBySide(subject.animated ? List.of(targetRoad, fullRoad, downscale) : List.of(targetRoad, fullRoad));
      String held = subject.animated
          ? String.format("%9.2f MiB %9.2f MiB",
              childKiB("--held", c.shrink() == 0 ? "quarter" : "less" + c.shrink(), dir.resolve(file)) / 1024.0,
              childKiB("--held", "java", dir.resolve(file)) / 1024.0)
          : "";
      rows.add(String.format("%-44s %10s %10s %10s %9.3f %9s %s",
          file + " at " + width + " x " + height, duration(m.time(0)), duration(m.time(1)),
          subject.animated ? duration(m.time(2)) : "-", m.ratio(0, 1),
          subject.animated ? String.format("%.3f", m.ratio(0, 2)) : "-", held));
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
    long javaRoad = childKiB("--peak-rss", null, photo);
    long alone = childKiB("--jvm-alone", null, photo);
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

  /** What a child JVM running this class in {@code mode} prints, a number of KiB. */
  static long childKiB(String mode, String side, Path image) throws IOException, InterruptedException {
    String java = Path.of(System.getProperty("java.home"), "bin", "java").toString();
    List<String> command =
        new ArrayList<>(
            List.of(
                java,
                "-Djava.library.path=" + System.getProperty("java.library.path"),
                "-cp", System.getProperty("java.class.path"),
                Benchmark.class.getName(), mode));
    if (side != null) command.add(side);
    command.add(image.toString());
    Process child = new ProcessBuilder(command).redirectError(ProcessBuilder.Redirect.INHERIT).start();
    String out = new String(child.getInputStream().readAllBytes()).trim();
    if (child.waitFor() != 0) throw new IOException(mode + " failed");
    return Long.parseLong(out);
  }

  static long rssKiB() throws IOException {
    return statusKiB("VmRSS:");
  }

  static long peakRssKiB() throws IOException {
    return statusKiB("VmHWM:");
  }

  static long statusKiB(String field) throws IOException {
    for (String line : Files.readAllLines(Path.of("/proc/self/status"))) {
      if (line.startsWith(field)) return Long.parseLong(line.replaceAll("[^0-9]", ""));
    }
    throw new IOException("no " + field + " in /proc/self/status");
  }
}
