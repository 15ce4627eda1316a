package com.brackwell.tessary;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assumptions.assumeFalse;

import com.brackwell.tessary.host.HostLog;
import com.brackwell.tessary.host.HostLog.Record;
import java.nio.ByteBuffer;
import java.util.Arrays;
import java.util.List;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.condition.DisabledOnOs;
import org.junit.jupiter.api.condition.OS;
import org.junit.jupiter.api.extension.ExtendWith;

/** How Java and the native side meet: the numbers they share, refusals as kinds, running out of memory. */
@ExtendWith(CapturedLog.class)
class BridgeTest {
  @Test
  void theWireNumbersAreTheNativeSidesOwn() {
    assertArrayEquals(Wire.nativeValues(), Wire.javaValues());
  }

  /**
   * A Java long crosses to the native side and back whole, both halves: the type the encoders'
   * handles travel in, whose width differs between systems' C compilers.
   */
  @Test
  void longsCrossTheBridgeWhole() {
    long[] values = {(1L << 32) + 5, (0x7654_3210L << 32) | 0x89ab_cdefL, Long.MAX_VALUE};
    try {
      for (long value : values) {
        Limits.setPixelBudget(value);
        Limits.setWorkBudget(value);
        Limits.setNativeMemoryLimit(value);
        assertArrayEquals(new long[] {value, value, value},
            new long[] {Limits.pixelBudget(), Limits.workBudget(), Limits.nativeMemoryLimit()});
      }
    } finally {
      Limits.setPixelBudget(1L << 26);
      Limits.setWorkBudget(1L << 14);
      Limits.setNativeMemoryLimit(64L << 20);
    }
  }

  /** The typed open says why an image cannot be decoded, in a kind and in words. */
  @Test
  void openNamesWhyAnImageCannotBeDecoded() throws Exception {
    byte[] still = Fixtures.still();
    record Case(byte[] bytes, long pixelBudget, ImageRefusedException.Reason reason, String words) {}
    List<Case> cases =
        List.of(
            new Case("plain text, not an image".getBytes(), 1L << 26, ImageRefusedException.Reason.NOT_WEBP,
                "not a WebP image"),
            new Case(Arrays.copyOf(still, still.length - 1), 1L << 26, ImageRefusedException.Reason.TRUNCATED,
                "ends after " + (still.length - 1) + " of its " + still.length + " bytes"),
            new Case(still, 100, ImageRefusedException.Reason.OVER_PIXEL_BUDGET,
                "the canvas of 37 x 23 is more than the pixel budget of 100 pixels"));
    try {
      for (Case c : cases) {
        Limits.setPixelBudget(c.pixelBudget);
        ImageRefusedException refused = assertThrows(ImageRefusedException.class, () -> Tessary.open(c.bytes));
        assertEquals(c.reason, refused.reason(), refused.getMessage());
        assertTrue(refused.getMessage().contains(c.words), refused.getMessage());
      }
      Limits.setPixelBudget(1L << 26);
      Limits.setWorkBudget(0);
      ImageRefusedException work = assertThrows(ImageRefusedException.class, () -> Tessary.open(still));
      assertEquals(ImageRefusedException.Reason.OVER_WORK_BUDGET, work.reason());
      assertEquals(List.of(), HostLog.drain(), "the caller has the reason: no record says it again");
    } finally {
      Limits.setPixelBudget(1L << 26);
      Limits.setWorkBudget(1L << 14);
    }
    int before = Tessary.registeredDecoders();
    try (Tessary opened = Tessary.open(still)) {
      assertEquals(37, opened.info().canvasWidth);
      assertEquals(1, opened.info().frameCount);
    }
    assertEquals(before, Tessary.registeredDecoders(), "refused and closed objects hold no decoder");
    assertThrows(NullPointerException.class, () -> Tessary.open(null));
    assertThrows(IllegalStateException.class, () -> new Tessary().info());
  }

  /** A still whose headers read well and whose pixels do not. */
  static byte[] damagedStill() throws Exception {
    byte[] spoiled = StillEncoder.encodeToBytes(ByteBuffer.allocateDirect(16 * 16 * 4), 16, 16,
        EncodeOptions.builder().lossless(true).build());
    for (int i = 25; i < spoiled.length; i++) spoiled[i] = (byte) 0xff;
    return spoiled;
  }

  /** A frame that cannot be decoded is a refusal of its own kind, on request. */
  @Test
  void aDamagedFrameIsAReasonToo() throws Exception {
    try (Tessary decoder = Tessary.open(damagedStill())) {
      decoder.requireLastFrameWhole();
      decoder.nextFrame(new int[16 * 16], 0, 16);
      ImageRefusedException damaged = assertThrows(ImageRefusedException.class, decoder::requireLastFrameWhole);
      assertEquals(ImageRefusedException.Reason.FRAME_DAMAGED, damaged.reason());
      assertTrue(damaged.getMessage().contains("libwebp cannot decode its pixels"), damaged.getMessage());
    }
  }

  /** The quiet road still says nothing to its caller, and tells the log why at debug level. */
  @Test
  void initializeLogsTheReasonAtDebugLevel() {
    byte[] still = Fixtures.still();
    try (Tessary decoder = new Tessary()) {
      WebPInfo info = new WebPInfo();
      decoder.initialize(Arrays.copyOf(still, still.length - 1), info);
      assertEquals(0, info.canvasWidth);
    }
    String reason = "the WebP file ends after " + (still.length - 1) + " of its " + still.length + " bytes";
    assertEquals(List.of(new Record(HostLog.DEBUG, "WebPInternal", "image refused: "),
        new Record(HostLog.DEBUG, "WebPInternal", reason), new Record(HostLog.DEBUG, "WebPInternal", "\n")),
        HostLog.drain());
  }

  /**
   * An encoder with a size target keeps every frame whole; when the native side runs out of memory
   * for one more, the caller gets an OutOfMemoryError and the VM goes on (it used to end in
   * std::terminate, killing the VM).
   */
  @Test
  @DisabledOnOs(value = OS.WINDOWS, disabledReason = "limits the child's address space with ulimit")
  void runningOutOfNativeMemoryIsAnErrorAndTheVmGoesOn() throws Exception {
    String preload = System.getenv("LD_PRELOAD");
    assumeFalse(preload != null && preload.contains("asan"), "AddressSanitizer reserves more than the limit allows");
    String output = OutOfMemoryChild.runWithAddressSpace(1_200_000);
    assertTrue(output.startsWith("status 0\n"), output);
    assertTrue(output.contains("OutOfMemoryError after "), output);
    assertTrue(output.contains("alive: a still of "), output);
  }
}
