package com.brackwell.tessary.bench;

import com.brackwell.tessary.Tessary;
import com.brackwell.tessary.WebPFrame;
import com.brackwell.tessary.WebPInfo;
import com.brackwell.tessary.play.AnimationPlayer;
import com.brackwell.tessary.play.PlayerHost;
import com.brackwell.tessary.play.PlayerListener;
import com.brackwell.tessary.swing.ImageSurfaces;
import java.awt.image.BufferedImage;
import java.lang.management.ManagementFactory;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.Executor;
import java.util.concurrent.Executors;
import java.util.concurrent.ScheduledExecutorService;
import java.util.concurrent.ScheduledFuture;
import java.util.concurrent.RejectedExecutionException;
import java.util.concurrent.ThreadPoolExecutor;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicLong;

/**
 * Players on the real clock: the time the player's own work takes on the UI thread per frame
 * shown (its timer's scheduling left out) against the processor time of decoding that frame, how late frames show (and none early), beside the hand-written loop that slept
 * between frames on a thread of its own; then 100 sticker players at 128 x 128 for 10 s, all
 * visible and with 90 hidden: threads, CPU time against the lean road's cost of the frames due,
 * pixel memory, and frames due against frames shown.
 */
final class PlayerBenchmark {
  private static final long NANOS_PER_MS = 1_000_000;
  private static final int PLAYERS = 100;
  private static final long CROWD_SECONDS = 10;
  private static final long WARM_UP_MS = 3_000;
  // Decoding is counted in time on the processor, not on the wall: on a
  // shared machine a thread waits for a core too.
  private static final java.lang.management.ThreadMXBean CPU = ManagementFactory.getThreadMXBean();
  private static final long READING_NANOS = readingNanos();

  private PlayerBenchmark() {}

  /** What reading the thread's processor time adds between two readings. */
  private static long readingNanos() {
    int readings = 20_000;
    long total = 0;
    for (int i = 0; i < readings; i++) total -= CPU.getCurrentThreadCpuTime() - CPU.getCurrentThreadCpuTime();
    return total / readings;
  }

  /** A UI thread of its own: every task on it timed, wakes scheduled on it. */
  static final class UiThread implements AutoCloseable {
    final ScheduledExecutorService thread = Executors.newSingleThreadScheduledExecutor();
    final AtomicLong busyNanos = new AtomicLong();

    void run(Runnable task) {
      try {
        thread.execute(() -> timed(task));
      } catch (RejectedExecutionException closed) {
        // A decode that ends after its case: nothing to show.
      }
    }

    ScheduledFuture<?> runAt(long nanoTime, Runnable task) {
      return thread.schedule(() -> timed(task), Math.max(0, nanoTime - System.nanoTime()), TimeUnit.NANOSECONDS);
    }

    private void timed(Runnable task) {
      // Time on the processor, as decoding is counted: a UI thread that a
      // busy machine takes off its core waits, but does no work. Reading a
      // thread's time is a system call of its own, taken off.
      long start = CPU.getCurrentThreadCpuTime();
      task.run();
      busyNanos.addAndGet(CPU.getCurrentThreadCpuTime() - start - READING_NANOS);
    }

    @Override
    public void close() {
      // Tasks still queued (wakes of closed players) have nothing to do.
      thread.shutdownNow();
    }
  }

  /** One player on a UI thread, with what it showed and when. */
  static final class Played implements PlayerHost<BufferedImage> {
    final UiThread ui;
    final long[] starts;
    final long passMs;
    AnimationPlayer<BufferedImage> player;
    ScheduledFuture<?> wake;
    long playStart;
    final List<Long> lateness = new ArrayList<>();
    int shown;

    Played(UiThread ui, byte[] image, Executor decoding, int width, int height) throws Exception {
      this.ui = ui;
      try (Tessary probe = Tessary.open(image)) {
        List<WebPFrame> table = probe.frameTable();
        starts = new long[table.size()];
        long end = 0;
        for (int i = 0; i < table.size(); i++) {
          starts[i] = end;
          int duration = table.get(i).durationMs();
          end += duration <= 10 ? 100 : duration;
        }
        passMs = end;
      }
      player = AnimationPlayer.builder(image, new ImageSurfaces(), this).executor(decoding).build();
      if (width != player.canvasWidth()) player.setSize(width, height);
      player.setPasses(0);
      player.addListener(
          new PlayerListener() {
            @Override
            public void frameShown(int index, long pass) {
              lateness.add(System.nanoTime() - playStart - (pass * passMs + starts[index]) * NANOS_PER_MS);
              shown++;
            }
          });
    }

    void start() {
      ui.run(() -> {
        playStart = System.nanoTime();
        player.start();
      });
    }

    /** Frames whose start has come by {@code now}. */
    long framesDue(long now) {
      long playMs = (now - playStart) / NANOS_PER_MS;
      long due = playMs / passMs * starts.length;
      long within = playMs % passMs;
      for (long start : starts) if (start <= within) due++;
      return due;
    }

    @Override
    public void show(BufferedImage picture, int x, int y, int width, int height) {}

    @Override
    public void wakeAt(long nanoTime) {
      // The timer is the view's cost, not the player's: not counted.
      long start = CPU.getCurrentThreadCpuTime();
      if (wake != null) wake.cancel(false);
      wake = ui.runAt(nanoTime, player::update);
      ui.busyNanos.addAndGet(start - CPU.getCurrentThreadCpuTime());
    }

    @Override
    public void post(Runnable task) {
      ui.run(task);
    }
  }

  /** An executor whose tasks' time is counted. */
  static final class TimedExecutor implements Executor {
    final Executor threads;
    final AtomicLong busyNanos = new AtomicLong();

    TimedExecutor(Executor threads) {
      this.threads = threads;
    }

    @Override
    public void execute(Runnable task) {
      threads.execute(() -> {
        long start = CPU.getCurrentThreadCpuTime();
        task.run();
        busyNanos.addAndGet(CPU.getCurrentThreadCpuTime() - start);
      });
    }
  }

  static List<String> rows(Path dir) throws Exception {
    List<String> rows = new ArrayList<>();
    rows.add(String.format("%-40s %10s %10s %12s %12s %12s %14s", "one player, 8 s on the real clock", "UI/frame",
        "decode/fr", "UI/decode", "late median", "late worst", "loop: median"));
    // The crowd plays first: its 50,000 frames take the player's code
    // through the JIT, as an app that has played for a while has it.
    List<String> crowd = crowdRows(Files.readAllBytes(dir.resolve("sticker-512.webp")));
    Object[][] cases = {{"scene-1920x1080.webp", 1920, 1080}, {"sticker-512.webp", 128, 128}};
    for (Object[] c : cases) {
      byte[] image = Files.readAllBytes(dir.resolve((String) c[0]));
      rows.add(onePlayerRow((String) c[0], image, (int) c[1], (int) c[2]));
    }
    rows.add("");
    rows.addAll(crowd);
    return rows;
  }

  private static String onePlayerRow(String name, byte[] image, int width, int height) throws Exception {
    TimedExecutor decoding = new TimedExecutor(Executors.newSingleThreadExecutor(daemon()));
    try (UiThread ui = new UiThread()) {
      Played played = new Played(ui, image, decoding, width, height);
      played.start();
      // Measured once the JIT has compiled both sides, as in an app that has
      // played for a while.
      Thread.sleep(WARM_UP_MS);
      int shownBefore = ui.thread.submit(() -> {
        ui.busyNanos.set(0);
        decoding.busyNanos.set(0);
        played.lateness.clear();
        return played.shown;
      }).get();
      Thread.sleep(8_000);
      int shown = ui.thread.submit(() -> {
        played.player.close();
        return played.shown;
      }).get() - shownBefore;
      long[] late = played.lateness.stream().mapToLong(Long::longValue).sorted().toArray();
      double uiPerFrame = ui.busyNanos.get() / (double) shown;
      double decodePerFrame = decoding.busyNanos.get() / (double) shown;
      long early = Arrays.stream(late).filter(l -> l < 0).count();
      return String.format("%-40s %10s %10s %12.3f %12s %12s %14s%s", name + " at " + width + " x " + height,
          Benchmark.duration(uiPerFrame), Benchmark.duration(decodePerFrame), uiPerFrame / decodePerFrame,
          Benchmark.duration(late[late.length / 2]), Benchmark.duration(late[late.length - 1]),
          Benchmark.duration(handLoopLateness(image)), early > 0 ? "  EARLY: " + early : "");
    }
  }

  /**
   * The median lateness of the loop that callers wrote before the player: decode into the one
   * picture shown, then sleep until the frame's end on a thread of its own.
   */
  private static double handLoopLateness(byte[] image) throws Exception {
    List<Long> late = new ArrayList<>();
    try (Tessary decoder = Tessary.open(image)) {
      WebPInfo info = decoder.info();
      int[] argb = new int[info.canvasWidth * info.canvasHeight];
      long passStart = System.nanoTime() / NANOS_PER_MS;
      int previousEnd = 0;
      long until = System.nanoTime() + 4_000 * NANOS_PER_MS;
      for (int end; System.nanoTime() < until && (end = decoder.nextFrame(argb, 0, info.canvasWidth)) >= 0; ) {
        if (end < previousEnd) passStart += previousEnd;
        late.add(System.nanoTime() - (passStart + previousEnd) * NANOS_PER_MS);
        previousEnd = end;
        Thread.sleep(Math.max(0, passStart + end - System.nanoTime() / NANOS_PER_MS));
      }
    }
    late.sort(null);
    return late.get(late.size() / 2);
  }

  private static List<String> crowdRows(byte[] sticker) throws Exception {
    // The lean road's cost of one frame at 128 x 128, the frames the
    // players owe, and what 100 of them may cost.
    long leanNanos;
    int frames;
    try (Tessary probe = Tessary.open(sticker)) {
      frames = probe.info().frameCount;
    }
    java.nio.ByteBuffer target = java.nio.ByteBuffer.allocateDirect(128 * 128 * 4);
    Runnable pass = () -> {
      try (Tessary decoder = Tessary.open(sticker)) {
        decoder.setTargetSize(128, 128, null);
        for (int i = 0; i < frames; i++) decoder.nextFrame(target);
      } catch (Exception e) {
        throw new IllegalStateException(e);
      }
    };
    for (int i = 0; i < 20; i++) pass.run();
    long start = System.nanoTime();
    int passes = 50;
    for (int i = 0; i < passes; i++) pass.run();
    leanNanos = (System.nanoTime() - start) / ((long) passes * frames);

    List<String> rows = new ArrayList<>();
    rows.add(String.format("%-40s %8s %12s %10s %14s %16s", PLAYERS + " sticker players at 128 x 128, " + CROWD_SECONDS + " s",
        "threads", "CPU/s", "CPU/lean", "pixels MiB", "shown / due"));
    for (int visible : new int[] {PLAYERS, PLAYERS / 10}) {
      ThreadPoolExecutor threads = (ThreadPoolExecutor) Executors.newFixedThreadPool(
          Runtime.getRuntime().availableProcessors(), daemon());
      try (UiThread ui = new UiThread()) {
        List<Played> players = new ArrayList<>();
        for (int i = 0; i < PLAYERS; i++) players.add(new Played(ui, sticker, threads, 128, 128));
        for (int i = visible; i < PLAYERS; i++) {
          Played hidden = players.get(i);
          ui.run(() -> hidden.player.setVisible(false));
        }
        players.forEach(Played::start);
        Thread.sleep(WARM_UP_MS);
        com.sun.management.OperatingSystemMXBean os =
            (com.sun.management.OperatingSystemMXBean) ManagementFactory.getOperatingSystemMXBean();
        long cpuBefore = os.getProcessCpuTime();
        long shownBefore = players.stream().mapToLong(p -> p.shown).sum();
        long begin = System.nanoTime();
        long dueBefore = players.subList(0, visible).stream().mapToLong(p -> p.framesDue(begin)).sum();
        Thread.sleep(CROWD_SECONDS * 1_000);
        long end = System.nanoTime();
        double cpuPerSecond = (os.getProcessCpuTime() - cpuBefore) / (double) CROWD_SECONDS;
        long shown = players.stream().mapToLong(p -> p.shown).sum() - shownBefore;
        long due = players.subList(0, visible).stream().mapToLong(p -> p.framesDue(end)).sum() - dueBefore;
        double owed = (double) due / CROWD_SECONDS * leanNanos;
        // Two pictures a player that shows, ints of 128 x 128.
        double pixelsMiB = 2.0 * visible * 128 * 128 * 4 / (1 << 20);
        rows.add(String.format("%-40s %8d %12s %10.3f %14.1f %16s", visible == PLAYERS ? "all visible" : visible + " visible, " + (PLAYERS - visible) + " hidden",
            threads.getLargestPoolSize(), Benchmark.duration(cpuPerSecond), cpuPerSecond / owed, pixelsMiB, shown + " / " + due));
        ui.thread.submit(() -> players.forEach(p -> p.player.close())).get();
      }
      threads.shutdown();
    }
    rows.add(String.format("(lean road at 128 x 128: %s a frame; CPU/lean is the process's CPU time over the lean"
        + " road's cost of the frames due)", Benchmark.duration(leanNanos)));
    return rows;
  }

  private static java.util.concurrent.ThreadFactory daemon() {
    return task -> {
      Thread thread = new Thread(task, "bench-player");
      thread.setDaemon(true);
      return thread;
    };
  }
}
