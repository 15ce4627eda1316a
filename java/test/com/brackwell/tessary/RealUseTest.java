package com.brackwell.tessary;

import static com.brackwell.tessary.host.HostLog.ERROR;
import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.brackwell.tessary.host.HostLog;
import com.brackwell.tessary.host.HostLog.Record;
import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.MappedByteBuffer;
import java.nio.channels.FileChannel;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardOpenOption;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.ExtendWith;
import org.junit.jupiter.api.io.TempDir;

/** What an application's real use brings: many threads, hostile bytes, odd buffers, dropped objects. */
@ExtendWith(CapturedLog.class)
class RealUseTest {
  @TempDir Path dir;

  @AfterEach
  void restoreBudgets() {
    Limits.setPixelBudget(1L << 26);
    Limits.setWorkBudget(1L << 14);
  }

  /** Every frame of the passes the image plays, capped for endless animations. */
  static List<byte[]> decodeAll(byte[] image) {
    List<byte[]> frames = new ArrayList<>();
    try (Tessary decoder = new Tessary()) {
      WebPInfo info = new WebPInfo();
      decoder.initialize(image, info);
      ByteBuffer frame = Tessary.allocateFrameBuffer(info);
      while (decoder.hasNextFrame() && frames.size() < 10) {
        decoder.nextFrame(frame, info);
        byte[] copy = new byte[frame.capacity()];
        frame.get(0, copy);
        frames.add(copy);
      }
    }
    return frames;
  }

  @Test
  void objectsOnManyThreadsDeliverWhatOneThreadDelivers() throws Exception {
    List<byte[]> images =
        List.of(Fixtures.still(), Fixtures.animation(3), Fixtures.animation(0), Fixtures.animation(1));
    List<List<byte[]>> expected = images.stream().map(RealUseTest::decodeAll).toList();
    HostLog.setSink(HostLog.Sink.DISCARD);

    ExecutorService pool = Executors.newFixedThreadPool(6);
    try {
      List<Future<String>> results = new ArrayList<>();
      for (int task = 0; task < 240; task++) {
        int which = task % images.size();
        results.add(
            pool.submit(
                () -> {
                  List<byte[]> frames = decodeAll(images.get(which));
                  if (frames.size() != expected.get(which).size()) return "image " + which + ": frame count";
                  for (int i = 0; i < frames.size(); i++) {
                    if (!Arrays.equals(frames.get(i), expected.get(which).get(i))) {
                      return "image " + which + ": frame " + (i + 1);
                    }
                  }
                  return null;
                }));
      }
      for (Future<String> result : results) assertEquals(null, result.get());
    } finally {
      pool.shutdown();
    }
  }

  @Test
  void readOnlyBuffersAreNeverWrittenButTheFrameCounts() throws IOException {
    byte[] canaries = new byte[Fixtures.ANIM_WIDTH * Fixtures.ANIM_HEIGHT * 4];
    Arrays.fill(canaries, (byte) 0xA5);
    Path file = Files.write(dir.resolve("mapped.bin"), canaries);
    ByteBuffer direct = ByteBuffer.allocateDirect(canaries.length).put(canaries);

    try (Tessary decoder = new Tessary();
        FileChannel channel = FileChannel.open(file, StandardOpenOption.READ)) {
      WebPInfo info = new WebPInfo();
      decoder.initialize(Fixtures.animation(0), info);
      MappedByteBuffer mapped = channel.map(FileChannel.MapMode.READ_ONLY, 0, canaries.length);

      decoder.nextFrame(mapped, info);
      assertEquals(Fixtures.ANIM_END_TIMES[0], info.timeStamp);
      decoder.nextFrame(direct.asReadOnlyBuffer(), info);
      assertEquals(Fixtures.ANIM_END_TIMES[1], info.timeStamp);

      assertArrayEquals(canaries, Files.readAllBytes(file));
      byte[] after = new byte[canaries.length];
      direct.get(0, after);
      assertArrayEquals(canaries, after);
    }
  }

  /** A lossless still whose header declares a canvas of {@code side} x {@code side}, and no pixels. */
  static byte[] losslessHeaderOnly(int side) {
    ByteBuffer bytes = ByteBuffer.allocate(38).order(ByteOrder.LITTLE_ENDIAN);
    bytes.put("RIFF".getBytes()).putInt(30).put("WEBP".getBytes()).put("VP8L".getBytes()).putInt(18);
    bytes.put((byte) 0x2f).putInt((side - 1) | (side - 1) << 14);
    return bytes.array();
  }

  @Test
  void tinyFilesDeclaringHugeCanvasesAreRefused() {
    byte[][] bombs = {losslessHeaderOnly(16383), Fixtures.bytes("huge-canvas.webp")};
    for (byte[] bomb : bombs) {
      Tessary decoder = new Tessary();
      WebPInfo info = new WebPInfo();
      decoder.initialize(bomb, info);
      assertArrayEquals(new int[8], DecodeTest.fields(info));
      assertFalse(decoder.hasNextFrame());
      decoder.release();
      // The error record, then why at debug level.
      assertEquals(
          DecodeTest.records(
              ERROR, "WebPInternal", "pixel budget exceeded width*height ", "16383", "*", "16383", "\n"),
          HostLog.drain().subList(0, 5));
    }
  }

  @Test
  void aLargeRealPhotoStillDecodes() {
    try (Tessary decoder = new Tessary()) {
      WebPInfo info = new WebPInfo();
      decoder.initialize(Fixtures.bytes("large-still.webp"), info);
      assertEquals(6000, info.canvasWidth);
      assertEquals(4000, info.canvasHeight);
      ByteBuffer frame = Tessary.allocateFrameBuffer(info);
      decoder.nextFrame(frame, info);
      assertEquals(6000, info.width);
      // The gradient's far corner: red 249, green 249, blue 128, opaque; lossy, so roughly.
      int corner = (3999 * 6000 + 5999) * 4;
      assertTrue(Math.abs((frame.get(corner) & 0xff) - 249) < 8);
      assertTrue(Math.abs((frame.get(corner + 1) & 0xff) - 249) < 8);
      assertEquals((byte) 255, frame.get(corner + 3));
    }
  }

  @Test
  void pixelBudgetCanBeReadAndChanged() {
    assertEquals(1L << 26, Limits.pixelBudget());
    Limits.setPixelBudget(Fixtures.STILL_WIDTH * Fixtures.STILL_HEIGHT - 1);
    assertEquals(Fixtures.STILL_WIDTH * Fixtures.STILL_HEIGHT - 1, Limits.pixelBudget());
    try (Tessary decoder = new Tessary()) {
      WebPInfo info = new WebPInfo();
      decoder.initialize(Fixtures.still(), info);
      assertEquals(0, info.canvasWidth);
      assertEquals(new Record(ERROR, "WebPInternal", "pixel budget exceeded width*height "), HostLog.drain().get(0));
    }
    Limits.setPixelBudget(Fixtures.STILL_WIDTH * Fixtures.STILL_HEIGHT);
    try (Tessary decoder = new Tessary()) {
      WebPInfo info = new WebPInfo();
      decoder.initialize(Fixtures.still(), info);
      assertEquals(Fixtures.STILL_WIDTH, info.canvasWidth);
    }
    assertThrows(IllegalArgumentException.class, () -> Limits.setPixelBudget(-1));
  }

  @Test
  void workBudgetCanBeReadAndChanged() {
    assertEquals(1L << 14, Limits.workBudget());
    // 37 x 23 pixels in a file counted as 256 bytes at least: 4 pixels a byte take it, 3 do not.
    long needed = (long) Fixtures.STILL_WIDTH * Fixtures.STILL_HEIGHT;
    long counted = Math.max(Fixtures.still().length, 256);
    long enough = (needed + counted - 1) / counted;
    Limits.setWorkBudget(enough - 1);
    assertEquals(enough - 1, Limits.workBudget());
    try (Tessary decoder = new Tessary()) {
      WebPInfo info = new WebPInfo();
      decoder.initialize(Fixtures.still(), info);
      assertEquals(0, info.canvasWidth);
      assertEquals(new Record(ERROR, "WebPInternal", "work budget exceeded width*height*frames "), HostLog.drain().get(0));
    }
    Limits.setWorkBudget(enough);
    try (Tessary decoder = new Tessary()) {
      WebPInfo info = new WebPInfo();
      decoder.initialize(Fixtures.still(), info);
      assertEquals(Fixtures.STILL_WIDTH, info.canvasWidth);
    }
    assertThrows(IllegalArgumentException.class, () -> Limits.setWorkBudget(-1));
  }

  @Test
  void droppedObjectsHaveTheirDecodersFreed() throws InterruptedException {
    HostLog.setSink(HostLog.Sink.DISCARD);
    int before = Tessary.registeredDecoders();
    Tessary kept = new Tessary();
    WebPInfo keptInfo = new WebPInfo();
    kept.initialize(Fixtures.animation(0), keptInfo);
    List<Tessary> dropped = new ArrayList<>();
    byte[] still = Fixtures.still();
    for (int i = 0; i < 200; i++) {
      Tessary object = new Tessary();
      object.initialize(still, null);
      dropped.add(object);
    }
    assertEquals(before + 201, Tessary.registeredDecoders());
    dropped.clear();

    // Bounded wait for the collector and the reaper; the count decides, not the time.
    for (int attempt = 0; attempt < 300 && Tessary.registeredDecoders() > before + 1; attempt++) {
      System.gc();
      Thread.sleep(20);
    }
    assertEquals(before + 1, Tessary.registeredDecoders());

    ByteBuffer frame = Tessary.allocateFrameBuffer(keptInfo);
    kept.nextFrame(frame, keptInfo);
    byte[] pixels = new byte[frame.capacity()];
    frame.get(0, pixels);
    assertArrayEquals(Fixtures.animationPixels(0), pixels);
    kept.release();
    assertEquals(before, Tessary.registeredDecoders());
  }
}
