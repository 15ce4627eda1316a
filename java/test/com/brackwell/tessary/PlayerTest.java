package com.brackwell.tessary;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.brackwell.tessary.play.AnimationPlayer;
import com.brackwell.tessary.play.FrameSurfaces;
import com.brackwell.tessary.play.PlayerBudget;
import com.brackwell.tessary.play.PlayerClock;
import com.brackwell.tessary.play.PlayerHost;
import com.brackwell.tessary.play.PlayerListener;
import java.util.ArrayDeque;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.TimeUnit;
import org.junit.jupiter.api.Test;

/**
 * The player on a fake clock, with decoding tasks and the UI thread's queue run by the test: every
 * frame over its interval, pass after pass, the loop count and its override, pause, seeks and clock
 * jumps, listeners, size changes, visibility, the changed rectangles, and stopping mid-decode.
 */
class PlayerTest {
  private static final long MS = 1_000_000L;

  /** A picture: ARGB ints. */
  static final class Picture {
    final int[] argb;
    final int width;
    final int height;

    Picture(int width, int height) {
      this.argb = new int[width * height];
      this.width = width;
      this.height = height;
    }
  }

  /** One show: the picture's pixels then, and the rectangle given. */
  record Shown(int[] argb, int width, int height, int x, int y, int rectWidth, int rectHeight, long atMs) {}

  /**
   * The view, the UI thread and the decoding threads in one: tasks wait in queues until the test
   * runs them, and wakes come due as the test moves the clock.
   */
  static final class Stage implements PlayerHost<Picture>, FrameSurfaces<Picture>, PlayerClock {
    long now;
    long wakeAt = Long.MAX_VALUE;
    final ArrayDeque<Runnable> decodes = new ArrayDeque<>();
    final ArrayDeque<Runnable> ui = new ArrayDeque<>();
    final List<Shown> shows = new ArrayList<>();
    final List<String> told = new ArrayList<>();
    AnimationPlayer<Picture> player;

    AnimationPlayer<Picture> play(byte[] image) throws ImageRefusedException {
      return play(image, PlayerBudget.shared());
    }

    AnimationPlayer<Picture> play(byte[] image, PlayerBudget budget) throws ImageRefusedException {
      return listened(AnimationPlayer.builder(image, this, this).executor(decodes::add).clock(this).budget(budget)
          .build());
    }

    AnimationPlayer<Picture> play(com.brackwell.tessary.play.ArrivingImage image) throws ImageRefusedException {
      return listened(AnimationPlayer.builder(image, this, this).executor(decodes::add).clock(this).build());
    }

    private AnimationPlayer<Picture> listened(AnimationPlayer<Picture> built) {
      player = built;
      player.addListener(
          new PlayerListener() {
            @Override
            public void started() {
              told.add("started");
            }

            @Override
            public void frameShown(int index, long pass) {
              told.add("frame " + index + " of pass " + pass);
            }

            @Override
            public void passEnded(long pass) {
              told.add("pass " + pass + " ended");
            }

            @Override
            public void ended() {
              told.add("ended");
            }

            @Override
            public void failed(Throwable failure) {
              told.add("failed");
            }
          });
      return player;
    }

    @Override
    public long nanoTime() {
      return now;
    }

    int created;

    @Override
    public Picture create(int width, int height) {
      created++;
      return new Picture(width, height);
    }

    @Override
    public RetainedFrame destinationOf(Picture picture) {
      return RetainedFrame.of(picture.argb, 0, picture.width);
    }

    @Override
    public void show(Picture picture, int x, int y, int width, int height) {
      shows.add(new Shown(picture.argb.clone(), picture.width, picture.height, x, y, width, height, now / MS));
    }

    @Override
    public void wakeAt(long nanoTime) {
      wakeAt = nanoTime;
    }

    int posted;

    @Override
    public void post(Runnable task) {
      posted++;
      ui.add(task);
    }

    /** Runs decodes and the UI thread's tasks, and the wakes due, until nothing is left to run. */
    void settle() {
      while (true) {
        if (!decodes.isEmpty()) {
          decodes.poll().run();
        } else if (!ui.isEmpty()) {
          ui.poll().run();
        } else if (wakeAt <= now) {
          wakeAt = Long.MAX_VALUE;
          player.update();
        } else {
          return;
        }
      }
    }

    /** Moves the clock to {@code ms} and settles. */
    void at(long ms) {
      now = ms * MS;
      settle();
    }

    Shown last() {
      return shows.get(shows.size() - 1);
    }
  }

  /** Every frame of one pass as ARGB ints, at the canvas size or a target size. */
  static List<int[]> framesOf(byte[] image, int width, int height) throws ImageRefusedException {
    List<int[]> frames = new ArrayList<>();
    try (Tessary decoder = Tessary.open(image)) {
      WebPInfo info = decoder.info();
      if (width != info.canvasWidth || height != info.canvasHeight) decoder.setTargetSize(width, height, null);
      for (int i = 0; i < info.frameCount; i++) {
        int[] argb = new int[width * height];
        decoder.nextFrame(argb, 0, width);
        frames.add(argb);
      }
    }
    return frames;
  }

  /** Each frame's end time within its pass, from the frame table. */
  static long[] endsOf(byte[] image) throws ImageRefusedException {
    try (Tessary decoder = Tessary.open(image)) {
      return decoder.frameTable().stream().mapToLong(WebPFrame::endTimeMs).toArray();
    }
  }

  /** The frame index due at play time {@code ms} of a pass of {@code ends}. */
  static int indexAt(long[] ends, long ms) {
    long within = ms % ends[ends.length - 1];
    int index = 0;
    while (ends[index] <= within) index++;
    return index;
  }

  @Test
  void everyFrameShowsExactlyOverItsIntervalPassAfterPassUntilTheLoopCountEnds() throws Exception {
    byte[] image = Fixtures.animation(3);
    List<int[]> frames = framesOf(image, 24, 16);
    long[] ends = endsOf(image);
    long pass = ends[ends.length - 1];
    Stage stage = new Stage();
    AnimationPlayer<Picture> player = stage.play(image);
    player.start();
    for (long ms = 0; ms <= 3 * pass + 200; ms++) {
      stage.at(ms);
      int due = ms < 3 * pass ? indexAt(ends, ms) : ends.length - 1;
      assertArrayEquals(frames.get(due), stage.last().argb(), "at " + ms + " ms");
    }
    // One show per frame, each at its start time, and no other.
    assertEquals(3 * ends.length, stage.shows.size());
    for (int i = 0; i < stage.shows.size(); i++) {
      long start = (i / ends.length) * pass + (i % ends.length == 0 ? 0 : ends[i % ends.length - 1]);
      assertEquals(start, stage.shows.get(i).atMs(), "show " + i);
    }
    assertFalse(player.isRunning());
    // Each frame after the first was decoded ahead and taken at its wake:
    // the decoding threads handed the UI thread no task for it.
    assertEquals(1, stage.posted);
    List<String> expected = new ArrayList<>(List.of("started"));
    for (int p = 0; p < 3; p++) {
      if (p > 0) expected.add("pass " + (p - 1) + " ended");
      for (int i = 0; i < ends.length; i++) expected.add("frame " + i + " of pass " + p);
    }
    expected.add("ended");
    assertEquals(expected, stage.told);
  }

  @Test
  void thePassesOverrideTheLoopCountAndAStartAfterTheEndPlaysAgain() throws Exception {
    long[] ends = endsOf(Fixtures.animation(0));
    long pass = ends[ends.length - 1];
    Stage stage = new Stage();
    AnimationPlayer<Picture> player = stage.play(Fixtures.animation(0));
    player.setPasses(1);
    player.start();
    for (long ms = 0; ms <= pass * 5; ms += 10) stage.at(ms);
    assertEquals(ends.length, stage.shows.size());
    assertEquals("ended", stage.told.get(stage.told.size() - 1));
    player.start();
    stage.at(pass * 5);
    stage.at(pass * 5 + ends[0]);
    assertEquals(List.of("started", "frame 0 of pass 0", "frame 1 of pass 0"),
        stage.told.subList(stage.told.size() - 3, stage.told.size()));

    Stage forever = new Stage();
    AnimationPlayer<Picture> endless = forever.play(Fixtures.animation(1));
    endless.setPasses(0);
    endless.start();
    for (long ms = 0; ms <= pass * 6; ms += 10) forever.at(ms);
    assertTrue(endless.isRunning());
    assertTrue(forever.told.contains("pass 4 ended"));
    assertFalse(forever.told.contains("ended"));
  }

  @Test
  void aPauseShiftsTheScheduleAndAStoppedPlayerStartsAgainFromTheStart() throws Exception {
    byte[] image = Fixtures.animation(0);
    long[] ends = endsOf(image);
    Stage stage = new Stage();
    AnimationPlayer<Picture> player = stage.play(image);
    player.start();
    stage.at(ends[0] + 10);
    player.pause();
    int shown = stage.shows.size();
    stage.at(5_000);
    assertEquals(shown, stage.shows.size(), "nothing changes while paused");
    player.resume();
    long resumed = 5_000;
    stage.at(resumed + (ends[1] - ends[0] - 10) - 1);
    assertEquals(shown, stage.shows.size(), "frame 1 keeps the rest of its time");
    stage.at(resumed + (ends[1] - ends[0] - 10));
    assertEquals(shown + 1, stage.shows.size());
    assertEquals("frame 2 of pass 0", stage.told.get(stage.told.size() - 1));

    player.stop();
    stage.at(20_000);
    assertEquals(shown + 1, stage.shows.size(), "a stopped player keeps its frame");
    player.start();
    stage.at(20_000);
    assertEquals("frame 0 of pass 0", stage.told.get(stage.told.size() - 1));
  }

  @Test
  void aClockThatJumpsShowsTheFrameDueWithoutTheOnesBetween() throws Exception {
    byte[] image = Fixtures.bytes("long-animation.webp");
    List<int[]> frames = framesOf(image, 256, 256);
    long[] ends = endsOf(image);
    Stage stage = new Stage();
    AnimationPlayer<Picture> player = stage.play(image);
    player.start();
    stage.at(0);
    for (long ms : new long[] {5_010, 5_030, 9_999, 10_000 + 4_321, 20_000 + 200}) {
      int decodesBefore = stage.shows.size();
      stage.at(ms);
      int due = indexAt(ends, ms);
      assertEquals(decodesBefore + 1, stage.shows.size(), "one show at " + ms + " ms");
      assertArrayEquals(frames.get(due), stage.last().argb(), "frame due at " + ms + " ms");
    }
    // A seek goes back as well as forward, playing or not.
    player.pause();
    player.seekToFrame(3);
    stage.settle();
    assertArrayEquals(frames.get(3), stage.last().argb());
    player.seekToTime(ends[99] + 1);
    stage.settle();
    assertArrayEquals(frames.get(100), stage.last().argb());
    assertThrows(IllegalArgumentException.class, () -> player.seekToFrame(ends.length));
    assertThrows(IllegalArgumentException.class, () -> player.seekToTime(-1));
  }

  @Test
  void theRectanglesShownCoverEveryPixelThatChanged() throws Exception {
    for (String name : List.of("long-animation.webp", "translucent.webp", "large-animation.webp")) {
      byte[] image = Fixtures.bytes(name);
      long[] ends = endsOf(image);
      Stage stage = new Stage();
      AnimationPlayer<Picture> player = stage.play(image);
      player.setPasses(0);
      player.start();
      for (long ms = 0; ms < ends[ends.length - 1] * 2 + 500; ms += 7) stage.at(ms);
      Shown first = stage.shows.get(0);
      assertEquals(List.of(0, 0, first.width(), first.height()), List.of(first.x(), first.y(), first.rectWidth(), first.rectHeight()));
      for (int s = 1; s < stage.shows.size(); s++) {
        Shown before = stage.shows.get(s - 1);
        Shown now = stage.shows.get(s);
        for (int p = 0; p < now.argb().length; p++) {
          if (before.argb()[p] == now.argb()[p]) continue;
          int x = p % now.width();
          int y = p / now.width();
          assertTrue(x >= now.x() && x < now.x() + now.rectWidth() && y >= now.y() && y < now.y() + now.rectHeight(),
              name + ", show " + s + ": pixel " + x + ", " + y + " changed outside the rectangle");
        }
      }
      if (name.equals("long-animation.webp")) {
        assertTrue(stage.shows.get(5).rectWidth() < 256, "small changes give small rectangles");
      }
    }
  }

  @Test
  void aNewSizeDecodesTheFrameDueAtThatSize() throws Exception {
    byte[] image = Fixtures.bytes("translucent.webp");
    List<int[]> small = framesOf(image, 10, 7);
    long[] ends = endsOf(image);
    Stage stage = new Stage();
    AnimationPlayer<Picture> player = stage.play(image);
    player.start();
    stage.at(ends[0]);
    player.setSize(10, 7);
    stage.settle();
    Shown resized = stage.last();
    assertEquals(List.of(10, 7, 0, 0, 10, 7),
        List.of(resized.width(), resized.height(), resized.x(), resized.y(), resized.rectWidth(), resized.rectHeight()));
    assertArrayEquals(small.get(1), resized.argb());
    stage.at(ends[1]);
    assertArrayEquals(small.get(2), stage.last().argb());
    assertThrows(IllegalArgumentException.class, () -> player.setSize(21, 7));
    assertThrows(IllegalArgumentException.class, () -> player.setSize(0, 7));
  }

  @Test
  void anInvisiblePlayerDecodesNothingAndShowsTheFrameDueWhenSeenAgain() throws Exception {
    byte[] image = Fixtures.bytes("long-animation.webp");
    List<int[]> frames = framesOf(image, 256, 256);
    Stage stage = new Stage();
    AnimationPlayer<Picture> player = stage.play(image);
    player.start();
    stage.at(0);
    player.setVisible(false);
    int shown = stage.shows.size();
    for (long ms = 0; ms < 3_000; ms += 5) {
      stage.now = ms * MS;
      stage.settle();
      assertTrue(stage.decodes.isEmpty());
    }
    // The one decode in flight when it was hidden may finish; nothing after.
    assertTrue(stage.shows.size() <= shown + 1);
    player.setVisible(true);
    stage.at(3_000);
    assertArrayEquals(frames.get(150), stage.last().argb());
  }

  /**
   * Three players where the budget holds two: the one shown least recently gives its decoder and
   * pictures back, and takes them again from the frame due when it is brought up to date; every
   * frame shown is the frame due, and the budget is never passed once the players settle.
   */
  @Test
  void playersOverTheBudgetGiveBackAndComeBackWithTheFrameDue() throws Exception {
    byte[] image = Fixtures.animation(0);
    List<int[]> frames = framesOf(image, 24, 16);
    long[] ends = endsOf(image);
    long onePlayer = 3L * 24 * 16 * 4;
    PlayerBudget budget = new PlayerBudget(2 * onePlayer);
    List<Stage> stages = new ArrayList<>();
    for (int i = 0; i < 3; i++) {
      Stage stage = new Stage();
      stage.play(image, budget).start();
      stages.add(stage);
    }
    for (long ms = 0; ms < 2_000; ms += 10) {
      for (int i = 0; i < 3; i++) {
        Stage stage = stages.get(i);
        int before = stage.shows.size();
        stage.at(ms);
        if (stage.shows.size() > before) {
          assertArrayEquals(frames.get(indexAt(ends, ms)), stage.last().argb(), "player " + i + " at " + ms + " ms");
        }
      }
      // Three players play on where two fit: each in turn gives back and comes back.
      assertTrue(budget.heldBytes() <= 2 * onePlayer, "held " + budget.heldBytes() + " at " + ms + " ms");
    }
    for (int i = 0; i < 3; i++) {
      Stage stage = stages.get(i);
      assertTrue(stage.shows.size() >= 20, "player " + i + " showed " + stage.shows.size() + " frames");
      // Two pictures to start with, and two more each time it came back.
      assertTrue(stage.created > 2, "player " + i + " never gave its pictures back");
    }
    for (Stage stage : stages) stage.player.close();
    assertEquals(0, budget.heldBytes());
  }

  @Test
  void aStillShowsOnceAndNeverWakes() throws Exception {
    Stage stage = new Stage();
    AnimationPlayer<Picture> player = stage.play(Fixtures.still());
    assertFalse(player.isAnimated());
    player.start();
    stage.at(10_000);
    assertEquals(1, stage.shows.size());
    assertEquals(Long.MAX_VALUE, stage.wakeAt);
    assertEquals(List.of("started", "frame 0 of pass 0"), stage.told);
    assertThrows(ImageRefusedException.class, () -> new Stage().play(new byte[] {1, 2, 3}));
  }

  @Test
  void closingDuringADecodeShowsNothingMoreAndReleasesTheDecoder() throws Exception {
    Stage stage = new Stage();
    AnimationPlayer<Picture> player = stage.play(Fixtures.animation(0));
    player.start();
    assertEquals(1, stage.decodes.size(), "the first frame is being decoded");
    player.close();
    stage.settle();
    assertTrue(stage.shows.isEmpty());
    player.update();
    player.start();
    stage.at(1_000);
    assertTrue(stage.shows.isEmpty());
    assertNull(player.failure());
  }

  /** Many players on real threads, started, hidden, resized and closed at random: no failure, no hang. */
  @Test
  void manyPlayersOnRealThreadsComeAndGo() throws Exception {
    ExecutorService decoders = Executors.newFixedThreadPool(4);
    ExecutorService uiThread = Executors.newSingleThreadExecutor();
    byte[][] images = {Fixtures.animation(0), Fixtures.bytes("translucent.webp"), Fixtures.bytes("long-animation.webp")};
    List<AnimationPlayer<Picture>> players = new ArrayList<>();
    int[] shows = new int[1];
    class Host implements PlayerHost<Picture> {
      @Override
      public void show(Picture picture, int x, int y, int width, int height) {
        shows[0]++;
      }

      @Override
      public void wakeAt(long nanoTime) {}

      @Override
      public void post(Runnable task) {
        uiThread.execute(task);
      }
    }
    Stage surfaces = new Stage();
    java.util.Random random = new java.util.Random(7);
    for (int round = 0; round < 2_000; round++) {
      byte[] image = images[round % images.length];
      uiThread.submit(() -> {
        AnimationPlayer<Picture> player =
            AnimationPlayer.builder(image, surfaces, new Host()).executor(decoders).build();
        players.add(player);
        player.start();
        AnimationPlayer<Picture> other = players.get(random.nextInt(players.size()));
        switch (random.nextInt(5)) {
          case 0 -> other.setVisible(random.nextBoolean());
          case 1 -> other.setSize(1 + random.nextInt(other.canvasWidth()), 1 + random.nextInt(other.canvasHeight()));
          case 2 -> other.seekToTime(random.nextInt(2_000));
          case 3 -> other.update();
          default -> {
            other.close();
            players.remove(other);
          }
        }
        return null;
      }).get(10, TimeUnit.SECONDS);
    }
    CountDownLatch done = new CountDownLatch(1);
    uiThread.execute(() -> {
      for (AnimationPlayer<Picture> player : players) {
        assertNull(player.failure());
        player.close();
      }
      done.countDown();
    });
    assertTrue(done.await(30, TimeUnit.SECONDS));
    decoders.shutdown();
    assertTrue(decoders.awaitTermination(30, TimeUnit.SECONDS));
    uiThread.shutdown();
    assertTrue(uiThread.awaitTermination(30, TimeUnit.SECONDS));
    assertTrue(shows[0] > 0);
  }

  @Test
  void thousandsOfPlayersDroppedUnclosedLeaveNoDecoderBehind() throws Exception {
    ExecutorService decoders = Executors.newFixedThreadPool(4);
    java.util.concurrent.ScheduledExecutorService uiThread = Executors.newSingleThreadScheduledExecutor();
    byte[][] images = {Fixtures.animation(0), Fixtures.bytes("translucent.webp")};
    PlayerBudget budget = new PlayerBudget(1 << 20);
    long decodersBefore = Tessary.registeredDecoders();
    Stage surfaces = new Stage();
    List<java.lang.ref.WeakReference<AnimationPlayer<Picture>>> dropped = new ArrayList<>();
    int[] shows = new int[1];
    // A view that plays on real threads and keeps nothing of its player
    // but the wake it has asked for.
    class Host implements PlayerHost<Picture> {
      AnimationPlayer<Picture> player;
      java.util.concurrent.ScheduledFuture<?> wake;

      @Override
      public void show(Picture picture, int x, int y, int width, int height) {
        shows[0]++;
      }

      @Override
      public void wakeAt(long nanoTime) {
        if (wake != null) wake.cancel(false);
        AnimationPlayer<Picture> woken = player;
        wake = uiThread.schedule(woken::update, nanoTime - System.nanoTime(), TimeUnit.NANOSECONDS);
      }

      @Override
      public void post(Runnable task) {
        uiThread.execute(task);
      }
    }
    // A window of fifty players plays; each round one more starts and a
    // random one of them is hidden and dropped, as a list scrolls by.
    List<AnimationPlayer<Picture>> playing = new ArrayList<>();
    java.util.Random random = new java.util.Random(11);
    for (int round = 0; round < 3_000; round++) {
      byte[] image = images[round % images.length];
      boolean watched = round % 100 == 0;
      uiThread.submit(() -> {
        Host host = new Host();
        host.player = AnimationPlayer.builder(image, surfaces, host).executor(decoders).budget(budget).build();
        host.player.start();
        playing.add(host.player);
        if (watched) dropped.add(new java.lang.ref.WeakReference<>(host.player));
        if (playing.size() > 50) playing.remove(random.nextInt(playing.size())).setVisible(false);
        return null;
      }).get(10, TimeUnit.SECONDS);
    }
    uiThread.submit(() -> {
      for (AnimationPlayer<Picture> player : playing) player.setVisible(false);
      playing.clear();
      return null;
    }).get();
    // Every player is hidden and dropped: none was closed. Once their wakes
    // have come and gone, the collector takes them, their pictures and
    // decoders.
    long deadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(60);
    while ((Tessary.registeredDecoders() > decodersBefore || dropped.stream().anyMatch(r -> r.get() != null))
        && System.nanoTime() < deadline) {
      System.gc();
      Thread.sleep(50);
      Tessary.releaseUnreachable();
    }
    assertEquals(decodersBefore, Tessary.registeredDecoders(), "decoders left registered");
    assertTrue(dropped.stream().allMatch(r -> r.get() == null), "players still reachable");
    // They played: how many frames showed before each was hidden depends on
    // how busy the machine is.
    assertTrue(shows[0] > 0, shows[0] + " shows");
    decoders.shutdown();
    uiThread.shutdown();
  }

  /** Where each ANMF chunk (each frame) starts in an animated WebP file. */
  static List<Integer> frameChunks(byte[] image) {
    List<Integer> starts = new ArrayList<>();
    for (int at = 12; at + 8 <= image.length; ) {
      int length = (image[at + 4] & 0xff) | (image[at + 5] & 0xff) << 8 | (image[at + 6] & 0xff) << 16
          | (image[at + 7] & 0xff) << 24;
      if (image[at] == 'A' && image[at + 1] == 'N' && image[at + 2] == 'M' && image[at + 3] == 'F') starts.add(at);
      at += 8 + length + (length & 1);
    }
    return starts;
  }

  @Test
  void aFileThatIsArrivingPlaysWhatHasComeAndWaitsForTheRestWithoutCountingTheWaitAsLate() throws Exception {
    byte[] image = Fixtures.animation(0);
    List<int[]> frames = framesOf(image, 24, 16);
    long[] ends = endsOf(image);
    List<Integer> chunks = frameChunks(image);
    com.brackwell.tessary.play.ArrivingImage arriving = new com.brackwell.tessary.play.ArrivingImage();
    Stage stage = new Stage();
    AnimationPlayer<Picture> player = stage.play(arriving);
    player.start();
    stage.at(0);
    assertEquals(0, player.canvasWidth());
    assertTrue(stage.shows.isEmpty());
    // The first two frames and the header of the third, a byte at a time:
    // two frames have come, and the pieces share one feed of the decoder.
    for (int at = 0; at < chunks.get(2) + 8; at++) arriving.append(image, at, 1);
    assertEquals(1, stage.decodes.size(), "feeds asked for");
    stage.at(5);
    assertEquals(24, player.canvasWidth());
    assertEquals(1, stage.shows.size());
    assertArrayEquals(frames.get(0), stage.last().argb());
    stage.at(ends[0] + 5);
    assertArrayEquals(frames.get(1), stage.last().argb());
    // Long after: it waits at the second frame, and shows nothing else.
    stage.at(5_000);
    assertEquals(2, stage.shows.size());
    assertTrue(player.isRunning());
    // The rest comes: the third frame shows at once, and the fourth a whole
    // frame's time after it, not at once to catch up.
    arriving.append(image, chunks.get(2) + 8, image.length - chunks.get(2) - 8);
    arriving.finish();
    // Play time waited at the third frame's start.
    stage.at(5_000);
    assertArrayEquals(frames.get(2), stage.last().argb());
    long thirdAt = stage.last().atMs();
    assertEquals(5_000, thirdAt);
    for (long ms = 5_000; ms < thirdAt + (ends[2] - ends[1]); ms++) stage.at(ms);
    assertEquals(3, stage.shows.size(), "the fourth frame waits for its time");
    stage.at(thirdAt + (ends[2] - ends[1]));
    assertArrayEquals(frames.get(3), stage.last().argb());
    // Whole now, it loops.
    stage.at(thirdAt + (ends[3] - ends[1]));
    assertArrayEquals(frames.get(0), stage.last().argb());
    assertEquals(List.of("started", "frame 0 of pass 0", "frame 1 of pass 0", "frame 2 of pass 0", "frame 3 of pass 0",
        "pass 0 ended", "frame 0 of pass 1"), stage.told);
    player.close();
  }

  /** An animation of {@code count} frames of noise (so that each takes a few KB), each {@code durationMs} long. */
  static byte[] noisyAnimation(int count, int side, int durationMs) throws Exception {
    java.util.Random random = new java.util.Random(count * 31L + side);
    try (AnimationEncoder encoder = new AnimationEncoder(side, side, EncodeOptions.builder().lossless(true).build())) {
      for (int i = 0; i < count; i++) {
        java.nio.ByteBuffer rgba = java.nio.ByteBuffer.allocateDirect(side * side * 4);
        for (int p = 0; p < side * side; p++) rgba.putInt(random.nextInt() | 0xFF);
        rgba.flip();
        encoder.addFrame(rgba, durationMs);
      }
      return encoder.finishToBytes();
    }
  }

  /**
   * Plays {@code image} while its bytes come: the bytes up to {@code untilByte[k]} at {@code atMs[k]},
   * the clock moving a millisecond at a time; answers when each frame of the first pass showed.
   */
  static long[] showTimesWhileArriving(byte[] image, int[] untilByte, long[] atMs, long endMs) throws Exception {
    com.brackwell.tessary.play.ArrivingImage arriving = new com.brackwell.tessary.play.ArrivingImage();
    Stage stage = new Stage();
    AnimationPlayer<Picture> player = stage.play(arriving);
    player.setPasses(1);
    player.start();
    int given = 0;
    int next = 0;
    List<Long> shows = new ArrayList<>();
    for (long ms = 0; ms <= endMs; ms++) {
      for (; next < atMs.length && atMs[next] == ms; next++) {
        arriving.append(image, given, untilByte[next] - given);
        given = untilByte[next];
      }
      stage.at(ms);
      while (shows.size() < stage.told.size() - 1 && stage.told.get(shows.size() + 1).startsWith("frame")) {
        shows.add(stage.shows.get(shows.size()).atMs());
      }
    }
    player.close();
    return shows.stream().mapToLong(Long::longValue).toArray();
  }

  @Test
  void anArrivingFrameShowsWhenItComesAndForItsWholeDuration() throws Exception {
    // Play outruns the download: a frame of 100 ms comes every 300 ms. Each
    // shows within one frame's duration of its last byte.
    byte[] slow = noisyAnimation(8, 24, 100);
    List<Integer> chunks = frameChunks(slow);
    int[] until = new int[chunks.size()];
    long[] at = new long[chunks.size()];
    for (int k = 0; k < chunks.size(); k++) {
      until[k] = k + 1 < chunks.size() ? chunks.get(k + 1) : slow.length;
      at[k] = 113 + 300L * k;
    }
    long[] shown = showTimesWhileArriving(slow, until, at, 3_000);
    assertEquals(8, shown.length);
    for (int k = 0; k < shown.length; k++) {
      assertTrue(shown[k] >= at[k] && shown[k] - at[k] <= 100, "frame " + k + " came at " + at[k] + ", shown at " + shown[k]);
      if (k > 0) assertTrue(shown[k] - shown[k - 1] >= 100, "frame " + (k - 1) + " shown for " + (shown[k] - shown[k - 1]) + " ms");
    }

    // The download outruns play, in 1,500-byte pieces every 10 ms: every
    // frame shows for its whole duration, none for a few milliseconds.
    byte[] fast = noisyAnimation(12, 40, 100);
    int pieces = (fast.length + 1499) / 1500;
    int[] pieceEnds = new int[pieces];
    long[] pieceTimes = new long[pieces];
    for (int k = 0; k < pieces; k++) {
      pieceEnds[k] = Math.min(fast.length, 1500 * (k + 1));
      pieceTimes[k] = 10L * (k + 1);
    }
    long[] steady = showTimesWhileArriving(fast, pieceEnds, pieceTimes, 3_000);
    assertEquals(12, steady.length);
    for (int k = 1; k < steady.length; k++) {
      assertEquals(100, steady[k] - steady[k - 1], "frame " + (k - 1) + " shown at " + steady[k - 1] + ", the next at " + steady[k]);
    }

    // Two frames at once after a pause: the first shows at once, the second
    // a whole frame's time later, not at once to catch up.
    int[] burst = {chunks.get(2), until[3], slow.length};
    long[] burstAt = {50, 900, 1_000};
    long[] caughtUp = showTimesWhileArriving(slow, burst, burstAt, 3_000);
    assertEquals(900, caughtUp[2]);
    assertEquals(1_000, caughtUp[3]);
  }

  @Test
  void anArrivingFileCutShortOrTurnedBadFailsAfterTheFramesThatCame() throws Exception {
    byte[] image = noisyAnimation(5, 24, 100);
    List<Integer> chunks = frameChunks(image);
    byte[] lying = image.clone();
    // The fourth frame's chunk claims more bytes than the file has.
    lying[chunks.get(3) + 7] = 0x7F;
    for (boolean cutShort : new boolean[] {true, false}) {
      com.brackwell.tessary.play.ArrivingImage arriving = new com.brackwell.tessary.play.ArrivingImage();
      Stage stage = new Stage();
      AnimationPlayer<Picture> player = stage.play(arriving);
      player.start();
      // Three frames, and then the end of the download or the lying header.
      arriving.append(cutShort ? image : lying, 0, chunks.get(3) + 8);
      if (cutShort) arriving.finish();
      for (long ms = 0; ms < 299; ms++) stage.at(ms);
      assertNull(player.failure(), "the frames that came play first");
      stage.at(300);
      assertTrue(player.failure() instanceof ImageRefusedException, String.valueOf(player.failure()));
      assertEquals(cutShort ? ImageRefusedException.Reason.TRUNCATED : ImageRefusedException.Reason.NOT_WEBP,
          ((ImageRefusedException) player.failure()).reason());
      for (long ms = 300; ms < 1_000; ms += 10) stage.at(ms);
      assertEquals(List.of("started", "frame 0 of pass 0", "frame 1 of pass 0", "frame 2 of pass 0", "failed"), stage.told);
      player.close();
    }
  }

  @Test
  void anArrivingImageTakesTheFileAndNoMore() throws Exception {
    byte[] image = Fixtures.animation(0);
    com.brackwell.tessary.play.ArrivingImage arriving = new com.brackwell.tessary.play.ArrivingImage();
    byte[] longer = java.util.Arrays.copyOf(image, image.length + 100);
    assertTrue(arriving.append(longer, 0, 5), "the header has not come");
    assertTrue(arriving.append(longer, 5, image.length - 6));
    assertFalse(arriving.append(longer, image.length - 1, 101), "whole, and the bytes after its end dropped");
    assertFalse(arriving.append(longer, 0, 10));
    Stage stage = new Stage();
    AnimationPlayer<Picture> player = stage.play(arriving);
    stage.at(0);
    assertEquals(4, player.frameCount());
    assertNull(player.failure());
    player.close();
  }
}
