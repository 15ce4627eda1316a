package com.brackwell.tessary;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import android.graphics.Bitmap;
import com.brackwell.tessary.host.HostLog;
import java.io.IOException;
import java.lang.reflect.Field;
import java.nio.ByteBuffer;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.List;
import java.util.concurrent.ConcurrentLinkedQueue;
import java.util.concurrent.ThreadLocalRandom;
import java.util.concurrent.atomic.AtomicInteger;
import java.util.function.Consumer;
import java.util.logging.Handler;
import java.util.logging.LogRecord;
import java.util.logging.Logger;
import java.util.stream.Stream;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;
import org.junit.jupiter.params.provider.ValueSource;

/**
 * What a careless or hostile caller does: one object from several threads, objects dropped by the
 * hundred thousand, keys that collide, bitmaps recycled during a call, log sinks that call back
 * into the library. None of it may crash the VM, leak or corrupt a frame.
 */
class CallerSafetyTest {
  private static final byte CANARY = (byte) 0xA5;

  @TempDir Path dir;

  @BeforeEach
  void quietAndSettled() throws InterruptedException {
    HostLog.setSink(HostLog.Sink.DISCARD);
    // Objects that earlier tests dropped are freed first, so that no sweep
    // changes the counts while a test reads them.
    for (int stable = 0, last = -1; stable < 3; ) {
      System.gc();
      Thread.sleep(20);
      int now = Tessary.registeredDecoders();
      stable = now == last ? stable + 1 : 0;
      last = now;
    }
  }

  @AfterEach
  void restore() {
    HostLog.setSink(HostLog.Sink.STDERR);
    Limits.setNativeMemoryLimit(64L << 20);
  }

  /** Every call a caller can make on one object, with the buffers of the thread making it. */
  enum Call {
    INITIALIZE(c -> c.object.initialize(c.image, c.info)),
    HAS_NEXT_FRAME(c -> c.object.hasNextFrame()),
    NEXT_FRAME(c -> c.object.nextFrame(c.buffer, c.info)),
    NEXT_FRAME_TO_BITMAP(c -> c.object.nextFrameToBitmap(c.bitmap, c.info)),
    NEXT_FRAME_WITHOUT_INFO(
        c -> {
          try {
            c.object.nextFrame(c.buffer);
          } catch (IllegalStateException released) {
            // Another thread released the image: the refusal is the answer.
          }
        }),
    SEEK_TO_FRAME(
        c -> {
          try {
            c.object.seekToFrame(2);
          } catch (IllegalStateException released) {
            // Another thread released the image: the refusal is the answer.
          }
        }),
    RELEASE(c -> c.object.release()),
    CLOSE(c -> c.object.close());

    final Consumer<Caller> action;

    Call(Consumer<Caller> action) {
      this.action = action;
    }
  }

  /** One thread's view of the shared object. */
  static final class Caller {
    final Tessary object;
    final byte[] image = Fixtures.animation(0);
    final WebPInfo info = new WebPInfo();
    final ByteBuffer buffer = ByteBuffer.allocateDirect(Fixtures.ANIM_WIDTH * Fixtures.ANIM_HEIGHT * 4);
    final Bitmap bitmap =
        Bitmap.createBitmap(Fixtures.ANIM_WIDTH, Fixtures.ANIM_HEIGHT, Bitmap.Config.ARGB_8888);

    Caller(Tessary object) {
      this.object = object;
      for (int i = 0; i < buffer.capacity(); i++) buffer.put(i, CANARY);
    }

    /** The buffer holds what it started with or a whole frame of the animation, nothing else. */
    String check() {
      byte[] held = new byte[buffer.capacity()];
      buffer.get(0, held);
      byte[] canaries = new byte[held.length];
      Arrays.fill(canaries, CANARY);
      if (Arrays.equals(held, canaries)) return null;
      for (int i = 0; i < 4; i++) {
        if (Arrays.equals(held, Fixtures.animationPixels(i))) return null;
      }
      return "the buffer holds no frame of the animation";
    }
  }

  /** Runs each call over and over on its own thread, all on one object, for a while. */
  static List<String> hammer(Tessary object, List<Call> calls, long millis) throws InterruptedException {
    ConcurrentLinkedQueue<String> problems = new ConcurrentLinkedQueue<>();
    List<Thread> threads = new ArrayList<>();
    long until = System.nanoTime() + millis * 1_000_000;
    for (Call call : calls) {
      Caller caller = new Caller(object);
      Thread thread =
          new Thread(
              () -> {
                try {
                  while (System.nanoTime() < until) {
                    call.action.accept(caller);
                    String problem = caller.check();
                    if (problem != null) problems.add(call + ": " + problem);
                  }
                } catch (Throwable t) {
                  problems.add(call + ": " + t);
                }
              });
      threads.add(thread);
      thread.start();
    }
    for (Thread thread : threads) thread.join();
    return new ArrayList<>(problems);
  }

  static Stream<Arguments> pairings() {
    List<Arguments> pairs = new ArrayList<>();
    Call[] calls = Call.values();
    for (int i = 0; i < calls.length; i++) {
      for (int j = i; j < calls.length; j++) pairs.add(Arguments.of(calls[i], calls[j]));
    }
    return pairs.stream();
  }

  @ParameterizedTest(name = "{0} against {1}")
  @MethodSource("pairings")
  void everyPairingOfCallsOnOneObjectIsSafe(Call first, Call second) throws InterruptedException {
    int before = Tessary.registeredDecoders();
    Tessary object = new Tessary();
    object.initialize(Fixtures.animation(0), new WebPInfo());
    assertEquals(List.of(), hammer(object, List.of(first, second), 60));
    object.release();
    assertEquals(before, Tessary.registeredDecoders());
  }

  @Test
  void everyCallAtOnceFromManyThreadsIsSafe() throws InterruptedException {
    int before = Tessary.registeredDecoders();
    Tessary object = new Tessary();
    List<Call> calls = new ArrayList<>(List.of(Call.values()));
    calls.addAll(List.of(Call.NEXT_FRAME, Call.NEXT_FRAME_TO_BITMAP, Call.INITIALIZE));
    Collections.shuffle(calls);
    assertEquals(List.of(), hammer(object, calls, 500));
    object.close();
    assertEquals(before, Tessary.registeredDecoders());
  }

  @Test
  void initializeOnOneObjectFromTwoThreadsKeepsExactlyOneDecoder() throws InterruptedException {
    int before = Tessary.registeredDecoders();
    long bytesBefore = Tessary.nativeBytesHeld();
    Tessary object = new Tessary();
    assertEquals(List.of(), hammer(object, List.of(Call.INITIALIZE, Call.INITIALIZE), 300));
    assertEquals(before + 1, Tessary.registeredDecoders());
    long oneDecoder = Tessary.nativeBytesHeld() - bytesBefore;
    try (Tessary single = new Tessary()) {
      single.initialize(Fixtures.animation(0), null);
      assertEquals(oneDecoder, Tessary.nativeBytesHeld() - bytesBefore - oneDecoder);
    }
    object.release();
    assertEquals(bytesBefore, Tessary.nativeBytesHeld());
  }

  /** Equal hash codes for every instance, as a careless subclass may have. */
  static final class SameKey extends Tessary {
    @Override
    public int hashCode() {
      return 7;
    }
  }

  @Test
  void objectsWithEqualHashCodesKeepTheirOwnDecoders() {
    int before = Tessary.registeredDecoders();
    Tessary still = new SameKey();
    Tessary animation = new SameKey();
    WebPInfo stillInfo = new WebPInfo();
    WebPInfo animationInfo = new WebPInfo();
    still.initialize(Fixtures.still(), stillInfo);
    animation.initialize(Fixtures.animation(0), animationInfo);
    ByteBuffer stillFrame = Tessary.allocateFrameBuffer(stillInfo);
    ByteBuffer animationFrame = Tessary.allocateFrameBuffer(animationInfo);

    still.nextFrame(stillFrame, stillInfo);
    animation.nextFrame(animationFrame, animationInfo);
    assertArrayEquals(Fixtures.stillPixels(), DecodeTest.contents(stillFrame));
    assertArrayEquals(Fixtures.animationPixels(0), DecodeTest.contents(animationFrame));

    // Closing one leaves the other's decoder alone.
    still.close();
    animation.nextFrame(animationFrame, animationInfo);
    assertArrayEquals(Fixtures.animationPixels(1), DecodeTest.contents(animationFrame));
    animation.close();
    assertEquals(before, Tessary.registeredDecoders());
  }

  @Test
  void aKeyInUseIsNeverHandedOutAgain() throws ReflectiveOperationException {
    Tessary live = new Tessary();
    Field counter = Tessary.class.getDeclaredField("nextKey");
    counter.setAccessible(true);
    AtomicInteger nextKey = (AtomicInteger) counter.get(null);
    // As after 2^32 constructions: the counter comes round to a live key.
    nextKey.set(live.hashCode());
    Tessary newer = new Tessary();
    assertNotEquals(live.hashCode(), newer.hashCode());
    nextKey.set(Integer.MAX_VALUE);
    List<Integer> keys = List.of(new Tessary().hashCode(), new Tessary().hashCode(), new Tessary().hashCode());
    assertEquals(3, keys.stream().distinct().count(), keys.toString());
  }

  @Test
  void droppedObjectsStayWithinTheMemoryLimitWithoutTheCallerAskingForCollections() {
    long limit = 8L << 20;
    Limits.setNativeMemoryLimit(limit);
    byte[] image = Fixtures.animation(0);
    long before = Tessary.nativeBytesHeld();
    long oneDecoder;
    try (Tessary probe = new Tessary()) {
      probe.initialize(image, null);
      oneDecoder = Tessary.nativeBytesHeld() - before;
    }
    long peak = 0;
    for (int i = 0; i < 100_000; i++) {
      new Tessary().initialize(image, null);
      if (i % 50 == 0) peak = Math.max(peak, Tessary.nativeBytesHeld() - before);
    }
    // The limit, the decoder that passes it, and the few objects that the
    // collector may still see as live at that moment.
    assertTrue(peak <= limit + 16 * oneDecoder, "peak " + peak + " bytes for a limit of " + limit);
  }

  @Test
  void droppedEncodersStayWithinTheMemoryLimitWithoutTheCallerAskingForCollections() throws IOException {
    long limit = 64L << 20;
    Limits.setNativeMemoryLimit(limit);
    int side = 512;
    ByteBuffer frame = ByteBuffer.allocateDirect(side * side * 4);
    EncodeOptions options = EncodeOptions.builder().quality(50).method(0).build();
    long before = AnimationEncoder.nativeBytesHeld();
    long oneEncoder;
    try (AnimationEncoder probe = new AnimationEncoder(side, side, options)) {
      probe.addFrame(frame, 40);
      oneEncoder = AnimationEncoder.nativeBytesHeld() - before;
    }
    assertEquals(before, AnimationEncoder.nativeBytesHeld());
    long peak = 0;
    int peakLive = 0;
    for (int i = 0; i < 1_000; i++) {
      new AnimationEncoder(side, side, options).addFrame(frame, 40);
      peak = Math.max(peak, AnimationEncoder.nativeBytesHeld() - before);
      peakLive = Math.max(peakLive, AnimationEncoder.liveEncoders());
    }
    // The limit, the encoder that passes it, and a few that the collector
    // may still see as live at that moment.
    assertTrue(peak <= limit + 4 * oneEncoder, "peak " + peak + " bytes for a limit of " + limit);
    assertTrue(peakLive <= limit / oneEncoder + 8, "peak of " + peakLive + " live encoders");
  }

  @Test
  void aBitmapRecycledDuringACallKeepsItsPixelsUntilTheCallEnds() throws Exception {
    byte[] image = Fixtures.bytes("large-animation.webp");
    WebPInfo info = new WebPInfo();
    try (Tessary decoder = new Tessary()) {
      decoder.initialize(image, info);
      for (int round = 0; round < 30; round++) {
        Bitmap bitmap = Bitmap.createBitmap(info.canvasWidth, info.canvasHeight, Bitmap.Config.ARGB_8888);
        boolean encode = round % 2 == 0;
        Path out = dir.resolve("recycled.webp");
        Thread recycler =
            new Thread(
                () -> {
                  long until = System.nanoTime() + 2_000_000_000L;
                  while (!bitmap.isLocked() && System.nanoTime() < until) Thread.onSpinWait();
                  bitmap.recycle();
                  System.gc();
                });
        recycler.start();
        if (encode) {
          Tessary.encodeRGBA(bitmap, out.toString(), 50);
        } else {
          decoder.nextFrameToBitmap(bitmap, info);
        }
        recycler.join();
        assertTrue(bitmap.isRecycled());
        assertFalse(bitmap.isLocked());
      }
    }
  }

  @Test
  void aLogSinkThatCallsBackIntoTheLibraryIsServedOnceTheCallIsDone() {
    List<String> published = Collections.synchronizedList(new ArrayList<>());
    Tessary[] current = new Tessary[1];
    Handler reentrant =
        new Handler() {
          @Override
          public void publish(LogRecord record) {
            published.add(record.getLoggerName() + ": " + record.getMessage());
            if (record.getMessage().startsWith("animation stop loop ")) current[0].close();
            if (record.getMessage().startsWith("normal webp width*height ")) Tessary.checkWebPVersion();
          }

          @Override
          public void flush() {}

          @Override
          public void close() {}
        };
    List<Logger> loggers = List.of(Logger.getLogger("WebPInternal"), Logger.getLogger("Tessary"));
    for (Logger logger : loggers) {
      logger.setUseParentHandlers(false);
      logger.addHandler(reentrant);
      logger.setLevel(java.util.logging.Level.ALL);
    }
    HostLog.setSink(HostLog.Sink.SYSTEM_LOGGER);
    try {
      int before = Tessary.registeredDecoders();
      current[0] = new Tessary();
      WebPInfo info = new WebPInfo();
      current[0].initialize(Fixtures.animation(1), info);
      ByteBuffer frame = Tessary.allocateFrameBuffer(info);
      for (int i = 0; i < 4; i++) current[0].nextFrame(frame, info);
      // The sink closed the decoder once the last frame was delivered.
      assertArrayEquals(Fixtures.animationPixels(3), DecodeTest.contents(frame));
      assertEquals(before, Tessary.registeredDecoders());
      assertFalse(current[0].hasNextFrame());

      current[0] = new Tessary();
      current[0].initialize(Fixtures.still(), info);
      current[0].close();
      List<Integer> versions = Fixtures.webpVersions();
      assertEquals(
          List.of(
              "WebPInternal: animation webp",
              "WebPInternal: animation stop loop 1 frame count 4",
              "WebPInternal: normal webp width*height 37*23",
              "Tessary: mux " + versions.get(0) + ", demux " + versions.get(1) + ", decoder " + versions.get(2)),
          published);
    } finally {
      for (Logger logger : loggers) logger.removeHandler(reentrant);
    }
  }

  /**
   * A sink that asks for the versions on every record it is handed: unguarded, or guarded against
   * re-entry by a flag of its own, as Java logging handlers usually are. Either way one call
   * returns: the sink's own call is served once, the calls it makes for those records are dropped
   * and counted.
   */
  @ParameterizedTest
  @ValueSource(booleans = {false, true})
  void aSinkThatCallsBackForEveryRecordEnds(boolean guarded) {
    // A call's records as pieces (what is counted when dropped) and as messages (what a sink gets).
    HostLog.setSink(HostLog.Sink.CAPTURE);
    Tessary.checkWebPVersion();
    int pieces = HostLog.drain().size();
    assertTrue(pieces > 0);
    List<String> published = Collections.synchronizedList(new ArrayList<>());
    Handler counts =
        new Handler() {
          @Override
          public void publish(LogRecord record) {
            published.add(record.getMessage());
          }

          @Override
          public void flush() {}

          @Override
          public void close() {}
        };
    Logger logger = Logger.getLogger("Tessary");
    logger.setUseParentHandlers(false);
    logger.setLevel(java.util.logging.Level.ALL);
    logger.addHandler(counts);
    HostLog.setSink(HostLog.Sink.SYSTEM_LOGGER);
    Tessary.checkWebPVersion();
    logger.removeHandler(counts);
    int perCall = published.size();
    assertTrue(perCall > 0);
    published.clear();

    ThreadLocal<Boolean> inside = ThreadLocal.withInitial(() -> false);
    Handler callsBack =
        new Handler() {
          @Override
          public void publish(LogRecord record) {
            published.add(record.getMessage());
            if (guarded && inside.get()) return;
            inside.set(true);
            try {
              Tessary.checkWebPVersion();
            } finally {
              inside.set(false);
            }
          }

          @Override
          public void flush() {}

          @Override
          public void close() {}
        };
    logger.addHandler(callsBack);
    long droppedBefore = Tessary.droppedLogRecords();
    try {
      Tessary.checkWebPVersion();
    } finally {
      logger.removeHandler(callsBack);
    }
    // The call's messages, then those of the sink's call for each of them; the pieces of the calls
    // made for those are dropped.
    assertEquals(perCall + perCall * perCall, published.size());
    assertEquals((long) perCall * perCall * pieces, Tessary.droppedLogRecords() - droppedBefore);
  }

  @Test
  void manyObjectsOnManyThreadsWhileOthersAreDroppedStayCorrect() throws Exception {
    Limits.setNativeMemoryLimit(1L << 20);
    ConcurrentLinkedQueue<String> problems = new ConcurrentLinkedQueue<>();
    List<Thread> threads = new ArrayList<>();
    for (int t = 0; t < 4; t++) {
      threads.add(
          new Thread(
              () -> {
                for (int i = 0; i < 300; i++) {
                  if (ThreadLocalRandom.current().nextBoolean()) {
                    new Tessary().initialize(Fixtures.animation(0), null);
                    continue;
                  }
                  Caller caller = new Caller(new Tessary());
                  Call.INITIALIZE.action.accept(caller);
                  Call.NEXT_FRAME.action.accept(caller);
                  if (!Arrays.equals(DecodeTest.contents(caller.buffer), Fixtures.animationPixels(0))) {
                    problems.add("round " + i + ": not the first frame");
                  }
                  caller.object.close();
                }
              }));
    }
    for (Thread thread : threads) thread.start();
    for (Thread thread : threads) thread.join();
    assertEquals(List.of(), new ArrayList<>(problems));
    assertTrue(Files.isDirectory(dir));
  }
}
