package com.brackwell.tessary;

import static com.brackwell.tessary.host.HostLog.ERROR;
import static com.brackwell.tessary.host.HostLog.WARN;
import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import android.graphics.Bitmap;
import com.brackwell.tessary.host.HostLog;
import com.brackwell.tessary.host.HostLog.Record;
import java.nio.ByteBuffer;
import java.util.List;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.ExtendWith;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/** Frames straight into a Bitmap, checked against the ByteBuffer road of the same image. */
@ExtendWith(CapturedLog.class)
class BitmapFrameTest {
  private static final int WIDTH = 20;
  private static final int HEIGHT = 14;
  private static final byte PADDING = (byte) 0x5A;

  @AfterEach
  void reportFlagsAgain() {
    Bitmap.setAlphaFlagsReported(true);
  }

  /**
   * The reference: each colour channel c with alpha a becomes floor(c * a / 255), libwebp's
   * formula for premultiplied output; alpha itself is kept.
   */
  static byte[] premultiplied(byte[] rgba) {
    byte[] out = rgba.clone();
    for (int i = 0; i < out.length; i += 4) {
      int alpha = out[i + 3] & 0xff;
      for (int c = 0; c < 3; c++) out[i + c] = (byte) ((out[i + c] & 0xff) * alpha / 255);
    }
    return out;
  }

  /** The pixel rows of a bitmap without their padding, and whether the padding is untouched. */
  static byte[] rows(Bitmap bitmap) {
    ByteBuffer raw = ByteBuffer.allocate(bitmap.getByteCount());
    bitmap.copyPixelsToBuffer(raw);
    int rowBytes = bitmap.getWidth() * 4;
    byte[] pixels = new byte[rowBytes * bitmap.getHeight()];
    for (int y = 0; y < bitmap.getHeight(); y++) {
      raw.get(y * bitmap.getRowBytes(), pixels, y * rowBytes, rowBytes);
      for (int x = rowBytes; x < bitmap.getRowBytes(); x++) {
        assertEquals(PADDING, raw.get(y * bitmap.getRowBytes() + x), "padding of row " + y);
      }
    }
    return pixels;
  }

  static Bitmap bitmap(int width, int height, int rowBytes, String alpha) {
    Bitmap bitmap = Bitmap.createBitmapWithRowBytes(width, height, Bitmap.Config.ARGB_8888, rowBytes);
    bitmap.setPremultiplied(!alpha.equals("straight"));
    bitmap.setHasAlpha(!alpha.equals("opaque"));
    byte[] fill = new byte[bitmap.getByteCount()];
    java.util.Arrays.fill(fill, PADDING);
    bitmap.copyPixelsFromBuffer(ByteBuffer.wrap(fill));
    return bitmap;
  }

  @ParameterizedTest(name = "{0} alpha, rows of {1} bytes, flags reported: {2}")
  @CsvSource({
    "premultiplied, 80, true",
    "premultiplied, 92, true",
    "straight, 80, true",
    "straight, 92, true",
    "opaque, 80, true",
    "premultiplied, 80, false",
    "straight, 92, false",
    "opaque, 80, false",
  })
  void everyFrameOfTwoPassesMatchesTheBufferRoad(String alpha, int rowBytes, boolean flagsReported) {
    Bitmap.setAlphaFlagsReported(flagsReported);
    byte[] image = Fixtures.bytes("translucent.webp");
    try (Tessary buffers = new Tessary();
        Tessary bitmaps = new Tessary()) {
      WebPInfo bufferInfo = new WebPInfo();
      WebPInfo bitmapInfo = new WebPInfo();
      buffers.initialize(image, bufferInfo);
      bitmaps.initialize(image, bitmapInfo);
      assertEquals(2, bufferInfo.loopCount);
      ByteBuffer frame = Tessary.allocateFrameBuffer(bufferInfo);
      Bitmap bitmap = bitmap(WIDTH, HEIGHT, rowBytes, alpha);
      HostLog.drain();

      for (int delivery = 1; delivery <= 8; delivery++) {
        assertTrue(bitmaps.hasNextFrame());
        buffers.nextFrame(frame, bufferInfo);
        List<Record> bufferRecords = HostLog.drain();
        bitmaps.nextFrameToBitmap(bitmap, bitmapInfo);
        assertEquals(bufferRecords, HostLog.drain(), "records of delivery " + delivery);
        assertArrayEquals(DecodeTest.fields(bufferInfo), DecodeTest.fields(bitmapInfo));

        byte[] straight = DecodeTest.contents(frame);
        byte[] expected = alpha.equals("straight") ? straight : premultiplied(straight);
        assertArrayEquals(expected, rows(bitmap), "delivery " + delivery);
        assertFalse(bitmap.isLocked());
      }
      assertFalse(bitmaps.hasNextFrame());
    }
  }

  @ParameterizedTest(name = "{0} alpha")
  @CsvSource({"premultiplied", "straight"})
  void aStillGoesStraightIntoTheBitmap(String alpha) {
    try (Tessary decoder = new Tessary()) {
      WebPInfo info = new WebPInfo();
      decoder.initialize(Fixtures.still(), info);
      Bitmap bitmap = bitmap(Fixtures.STILL_WIDTH, Fixtures.STILL_HEIGHT, Fixtures.STILL_WIDTH * 4 + 8, alpha);
      decoder.nextFrameToBitmap(bitmap, info);
      byte[] straight = Fixtures.stillPixels();
      assertArrayEquals(alpha.equals("straight") ? straight : premultiplied(straight), rows(bitmap));
      assertEquals(Fixtures.STILL_WIDTH, info.width);
      assertFalse(decoder.hasNextFrame());
    }
  }

  @Test
  void aBitmapThatCannotTakeTheFrameLeavesItUntaken() {
    Bitmap recycled = Bitmap.createBitmap(Fixtures.ANIM_WIDTH, Fixtures.ANIM_HEIGHT, Bitmap.Config.ARGB_8888);
    recycled.recycle();
    record Case(String name, Bitmap bitmap, Record record) {}
    List<Case> cases =
        List.of(
            new Case("one pixel wider", Bitmap.createBitmap(Fixtures.ANIM_WIDTH + 1, Fixtures.ANIM_HEIGHT,
                Bitmap.Config.ARGB_8888), new Record(WARN, "Tessary", "the given bitmap size is not the canvas size\n")),
            new Case("one row short", Bitmap.createBitmap(Fixtures.ANIM_WIDTH, Fixtures.ANIM_HEIGHT - 1,
                Bitmap.Config.ARGB_8888), new Record(WARN, "Tessary", "the given bitmap size is not the canvas size\n")),
            new Case("RGB_565", Bitmap.createBitmap(Fixtures.ANIM_WIDTH, Fixtures.ANIM_HEIGHT, Bitmap.Config.RGB_565),
                new Record(WARN, "Tessary", "the given bitmap format not supported\n")),
            new Case("null", null, new Record(ERROR, "Tessary", "bitmap info error\n")),
            new Case("recycled", recycled, new Record(ERROR, "Tessary", "lock pixels error\n")));
    for (Case c : cases) {
      try (Tessary decoder = new Tessary()) {
        WebPInfo info = new WebPInfo();
        decoder.initialize(Fixtures.animation(1), info);
        HostLog.drain();
        WebPInfo untouched = DecodeTest.sentinelInfo();
        decoder.nextFrameToBitmap(c.bitmap, untouched);
        assertEquals(List.of(c.record), HostLog.drain(), c.name);
        assertArrayEquals(DecodeTest.fields(DecodeTest.sentinelInfo()), DecodeTest.fields(untouched), c.name);
        if (c.bitmap != null) assertFalse(c.bitmap.isLocked(), c.name);

        // The first frame is still there for a good bitmap.
        Bitmap good = bitmap(Fixtures.ANIM_WIDTH, Fixtures.ANIM_HEIGHT, Fixtures.ANIM_WIDTH * 4, "straight");
        decoder.nextFrameToBitmap(good, info);
        assertArrayEquals(Fixtures.animationPixels(0), rows(good), c.name);
        assertEquals(Fixtures.ANIM_END_TIMES[0], info.timeStamp, c.name);
      }
    }
  }
}
