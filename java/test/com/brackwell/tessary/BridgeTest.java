package com.brackwell.tessary;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assumptions.assumeFalse;

import java.util.Arrays;
import java.util.List;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.ExtendWith;

/** How Java and the native side meet: the numbers they share, refusals as kinds, running out of memory. */
@ExtendWith(CapturedLog.class)
class BridgeTest {
  @Test
  void theWireNumbersAreTheNativeSidesOwn() {
    assertArrayEquals(Wire.nativeValues(), Wire.javaValues());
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

  /**
   * An encoder with a size target keeps every frame whole; when the native side runs out of memory
   * for one more, the caller gets an OutOfMemoryError and the VM goes on (it used to end in
   * std::terminate, killing the VM).
   */
  @Test
  void runningOutOfNativeMemoryIsAnErrorAndTheVmGoesOn() throws Exception {
    String preload = System.getenv("LD_PRELOAD");
    assumeFalse(preload != null && preload.contains("asan"), "AddressSanitizer reserves more than the limit allows");
    String output = OutOfMemoryChild.runWithAddressSpace(1_200_000);
    assertTrue(output.startsWith("status 0\n"), output);
    assertTrue(output.contains("OutOfMemoryError after "), output);
    assertTrue(output.contains("alive: a still of "), output);
  }
}
