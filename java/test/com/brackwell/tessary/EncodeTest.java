package com.brackwell.tessary;

import static com.brackwell.tessary.host.HostLog.DEBUG;
import static com.brackwell.tessary.host.HostLog.ERROR;
import static com.brackwell.tessary.host.HostLog.WARN;
import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import android.graphics.Bitmap;
import com.brackwell.tessary.host.HostLog;
import com.brackwell.tessary.host.HostLog.Record;
import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.LinkOption;
import java.nio.file.attribute.BasicFileAttributes;
import java.nio.file.attribute.PosixFilePermission;
import java.nio.file.attribute.PosixFilePermissions;
import java.util.List;
import java.util.stream.Stream;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.ExtendWith;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.api.condition.DisabledOnOs;
import org.junit.jupiter.api.condition.OS;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.EnumSource;
import org.junit.jupiter.params.provider.MethodSource;
import org.junit.jupiter.params.provider.ValueSource;

@ExtendWith(CapturedLog.class)
class EncodeTest {
  private static final int WIDTH = 48;
  private static final int HEIGHT = 32;
  private static final byte[] OLD_CONTENT = "an older file".getBytes(StandardCharsets.UTF_8);

  @TempDir Path dir;

  /** Smooth colours, so that lossy encoding stays close; alpha from 64 to 255. */
  static int colorAt(int x, int y) {
    int a = 64 + (x + y) * 191 / (WIDTH + HEIGHT - 2);
    int r = 40 + x * 4;
    int g = 220 - y * 5;
    int b = 90 + (x + y);
    return a << 24 | r << 16 | g << 8 | b;
  }

  static Bitmap gradient(int rowBytes, boolean premultiplied, boolean hasAlpha) {
    Bitmap bitmap =
        Bitmap.createBitmapWithRowBytes(WIDTH, HEIGHT, Bitmap.Config.ARGB_8888, rowBytes);
    bitmap.setPremultiplied(premultiplied);
    bitmap.setHasAlpha(hasAlpha);
    for (int y = 0; y < HEIGHT; y++) {
      for (int x = 0; x < WIDTH; x++) bitmap.setPixel(x, y, colorAt(x, y));
    }
    return bitmap;
  }

  static byte[] rawPixels(Bitmap bitmap) {
    ByteBuffer copy = ByteBuffer.allocate(bitmap.getByteCount());
    bitmap.copyPixelsToBuffer(copy);
    return copy.array();
  }

  static List<Record> written(Path path, int width, int height) {
    return List.of(
        new Record(DEBUG, "Tessary", "write file "),
        new Record(DEBUG, "Tessary", path.toString()),
        new Record(DEBUG, "Tessary", "" + width),
        new Record(DEBUG, "Tessary", "x"),
        new Record(DEBUG, "Tessary", "" + height),
        new Record(DEBUG, "Tessary", "\n"));
  }

  static List<Record> writeFailed(Path path) {
    return List.of(
        new Record(ERROR, "Tessary", "write file error "),
        new Record(ERROR, "Tessary", path.toString()),
        new Record(ERROR, "Tessary", "\n"));
  }

  /** Decodes a WebP file with libwebp through the decoder of this library. */
  static byte[] decode(Path file) throws IOException {
    try (Tessary decoder = new Tessary()) {
      WebPInfo info = new WebPInfo();
      decoder.initialize(Files.readAllBytes(file), info);
      assertEquals(WIDTH, info.canvasWidth);
      assertEquals(HEIGHT, info.canvasHeight);
      ByteBuffer frame = Tessary.allocateFrameBuffer(info);
      decoder.nextFrame(frame, info);
      byte[] rgba = new byte[frame.capacity()];
      frame.get(0, rgba);
      return rgba;
    }
  }

  /** The straight colours drawn, as RGBA; alpha 255 everywhere when {@code opaque}. */
  static byte[] drawn(boolean opaque) {
    byte[] rgba = new byte[WIDTH * HEIGHT * 4];
    for (int y = 0; y < HEIGHT; y++) {
      for (int x = 0; x < WIDTH; x++) {
        int color = colorAt(x, y);
        int offset = (y * WIDTH + x) * 4;
        rgba[offset] = (byte) (color >> 16);
        rgba[offset + 1] = (byte) (color >> 8);
        rgba[offset + 2] = (byte) color;
        rgba[offset + 3] = (byte) (opaque ? 255 : color >>> 24);
      }
    }
    return rgba;
  }

  /** PSNR of the colours decoded from {@code decoded} against those drawn; alpha must be exact. */
  static double colorPsnr(byte[] decoded, boolean opaque) {
    byte[] expected = drawn(opaque);
    assertTrue(Fixtures.sameAlpha(expected, decoded), "alpha is kept exactly");
    return Fixtures.colourPsnr(expected, decoded);
  }

  enum AlphaKind {
    PREMULTIPLIED(true, true),
    UNPREMULTIPLIED(false, true),
    OPAQUE(true, false);

    final boolean premultiplied;
    final boolean hasAlpha;

    AlphaKind(boolean premultiplied, boolean hasAlpha) {
      this.premultiplied = premultiplied;
      this.hasAlpha = hasAlpha;
    }
  }

  @AfterEach
  void reportFlagsAgain() {
    Bitmap.setAlphaFlagsReported(true);
  }

  /** Every alpha kind, with the flags reported (API 30 on) and not (before): one decision for both. */
  static Stream<Arguments> alphaKindsOnEveryLevel() {
    return Stream.of(AlphaKind.values())
        .flatMap(kind -> Stream.of(Arguments.of(kind, true), Arguments.of(kind, false)));
  }

  @ParameterizedTest(name = "{0}, flags reported: {1}")
  @MethodSource("alphaKindsOnEveryLevel")
  void roundTripKeepsStraightColours(AlphaKind kind, boolean flagsReported) throws IOException {
    Bitmap.setAlphaFlagsReported(flagsReported);
    Bitmap bitmap = gradient(WIDTH * 4, kind.premultiplied, kind.hasAlpha);
    byte[] before = rawPixels(bitmap);
    Path out = dir.resolve("round-trip.webp");

    Tessary.encodeRGBA(bitmap, out.toString(), 90);

    assertEquals(written(out, WIDTH, HEIGHT), HostLog.drain());
    double psnr = colorPsnr(decode(out), !kind.hasAlpha);
    assertTrue(psnr >= 32, "PSNR " + psnr + " dB");
    assertArrayEquals(before, rawPixels(bitmap), "the bitmap itself is never written");
    assertFalse(bitmap.isLocked());
  }

  @Test
  void paddedRowsEncodeLikeTightRows() throws IOException {
    for (boolean premultiplied : new boolean[] {true, false}) {
      Path tight = dir.resolve("tight.webp");
      Path padded = dir.resolve("padded.webp");
      Tessary.encodeRGBA(gradient(WIDTH * 4, premultiplied, true), tight.toString(), 75);
      Tessary.encodeRGBA(gradient(WIDTH * 4 + 28, premultiplied, true), padded.toString(), 75);
      assertArrayEquals(Files.readAllBytes(tight), Files.readAllBytes(padded), "premultiplied " + premultiplied);
    }
  }

  @ParameterizedTest
  @EnumSource(value = Bitmap.Config.class, names = {"RGB_565", "ARGB_4444", "ALPHA_8"})
  void otherFormatsAreRefusedAndTheFileKept(Bitmap.Config config) throws IOException {
    Path out = Files.write(dir.resolve("kept.webp"), OLD_CONTENT);
    Bitmap bitmap = Bitmap.createBitmap(8, 8, config);

    Tessary.encodeRGBA(bitmap, out.toString(), 75);

    assertEquals(List.of(new Record(WARN, "Tessary", "the given bitmap format not supported\n")), HostLog.drain());
    assertArrayEquals(OLD_CONTENT, Files.readAllBytes(out));
    assertFalse(bitmap.isLocked());
  }

  @ParameterizedTest
  @ValueSource(floats = {-1f, 101f, Float.NaN, Float.POSITIVE_INFINITY})
  void qualityOutsideTheRangeEncodesNothing(float quality) throws IOException {
    Path existing = Files.write(dir.resolve("existing.webp"), OLD_CONTENT);
    Path absent = dir.resolve("absent.webp");
    Bitmap bitmap = gradient(WIDTH * 4, true, true);

    Tessary.encodeRGBA(bitmap, existing.toString(), quality);
    Tessary.encodeRGBA(bitmap, absent.toString(), quality);

    Record encodeError = new Record(ERROR, "Tessary", "encode error\n");
    assertEquals(List.of(encodeError, encodeError), HostLog.drain());
    assertArrayEquals(OLD_CONTENT, Files.readAllBytes(existing));
    assertFalse(Files.exists(absent));
    assertFalse(bitmap.isLocked());
  }

  @ParameterizedTest(name = "{0} x {1}")
  @CsvSource({"16384, 1", "1, 16384"})
  void sideLongerThanWebPAllowsEncodesNothing(int width, int height) {
    Path out = dir.resolve("wide.webp");
    Tessary.encodeRGBA(Bitmap.createBitmap(width, height, Bitmap.Config.ARGB_8888), out.toString(), 75);
    assertEquals(List.of(new Record(ERROR, "Tessary", "encode error\n")), HostLog.drain());
    assertFalse(Files.exists(out));
  }

  @ParameterizedTest
  @ValueSource(floats = {0f, 100f})
  void qualityAtTheEndsOfTheRangeEncodes(float quality) throws IOException {
    Path out = dir.resolve("q.webp");
    Tessary.encodeRGBA(gradient(WIDTH * 4, true, true), out.toString(), quality);
    assertEquals(written(out, WIDTH, HEIGHT), HostLog.drain());
    assertTrue(colorPsnr(decode(out), false) > (quality == 0 ? 20 : 40));
  }

  @Test
  @DisabledOnOs(value = OS.WINDOWS, disabledReason = "POSIX permission bits and symbolic links")
  void existingFileIsReplacedByExactlyTheEncodedBytes() throws IOException {
    Bitmap bitmap = gradient(WIDTH * 4, true, true);
    Path fresh = dir.resolve("fresh.webp");
    Tessary.encodeRGBA(bitmap, fresh.toString(), 80);
    byte[] encoded = Files.readAllBytes(fresh);

    Path existing = Files.write(dir.resolve("existing.webp"), new byte[encoded.length * 3]);
    Files.setPosixFilePermissions(existing, PosixFilePermissions.fromString("rw-r-----"));
    Path link = Files.createSymbolicLink(dir.resolve("link.webp"), existing);
    HostLog.drain();

    Tessary.encodeRGBA(bitmap, link.toString(), 80);

    assertEquals(written(link, WIDTH, HEIGHT), HostLog.drain());
    assertTrue(Files.isSymbolicLink(link), "a link is written through, not replaced");
    assertArrayEquals(encoded, Files.readAllBytes(existing));
    assertEquals("rw-r-----", PosixFilePermissions.toString(Files.getPosixFilePermissions(existing)));
    assertEquals(List.of("existing.webp", "fresh.webp", "link.webp"), Fixtures.listing(dir));
  }

  @ParameterizedTest(name = "{0}")
  @ValueSource(strings = {"smile-\uD83D\uDE00.webp", "caf\u00e9 \u65e5\u672c.webp", "long"})
  void nameIsTheOneJavaGives(String name) throws IOException {
    // 240 characters: ext4 takes names up to 255 bytes.
    String fileName = name.equals("long") ? "n".repeat(235) + ".webp" : name;
    Path out = dir.resolve(fileName);
    Tessary.encodeRGBA(gradient(WIDTH * 4, true, true), out.toString(), 75);
    assertEquals(written(out, WIDTH, HEIGHT), HostLog.drain());
    assertEquals(List.of(fileName), Fixtures.listing(dir));
    double psnr = colorPsnr(decode(out), false);
    assertTrue(psnr >= 30, "the picture comes back from the file Java names so: PSNR " + psnr + " dB");
  }

  @Test
  void nameWithANulCharacterIsRefused() throws IOException {
    String path = dir + "/before\0after.webp";
    Tessary.encodeRGBA(gradient(WIDTH * 4, true, true), path, 75);
    assertEquals(
        List.of(
            new Record(ERROR, "Tessary", "write file error "),
            new Record(ERROR, "Tessary", dir + "/before"),
            new Record(ERROR, "Tessary", "\n")),
        HostLog.drain());
    assertEquals(List.of(), Fixtures.listing(dir));
  }

  /** Makes a special file with a command, as Java itself cannot; false when not allowed here. */
  static boolean make(String... command) throws IOException, InterruptedException {
    return new ProcessBuilder(command).redirectErrorStream(true).start().waitFor() == 0;
  }

  @ParameterizedTest(name = "{0}")
  @ValueSource(strings = {"fifo", "device", "directory", "link to a fifo", "loop of links"})
  void whatIsNotARegularFileIsRefusedAndLeftAlone(String kind) throws Exception {
    // FIFOs, device nodes and symbolic links are POSIX's; a folder is everywhere.
    assumeTrue(kind.equals("directory") || !OS.WINDOWS.isCurrentOs(), "POSIX file kinds");
    Path target = dir.resolve("target");
    Path fifo = dir.resolve("fifo");
    switch (kind) {
      case "fifo" -> assertTrue(make("mkfifo", target.toString()));
      // A device node of our own, like /dev/null; only where it may be made.
      case "device" -> assumeTrue(make("mknod", target.toString(), "c", "1", "3"), "mknod not allowed");
      case "directory" -> Files.createDirectory(target);
      case "link to a fifo" -> {
        assertTrue(make("mkfifo", fifo.toString()));
        Files.createSymbolicLink(target, fifo);
      }
      default -> {
        Files.createSymbolicLink(target, dir.resolve("other"));
        Files.createSymbolicLink(dir.resolve("other"), target);
      }
    }
    List<String> before = Fixtures.listing(dir);
    Object kindBefore = Files.readAttributes(target, BasicFileAttributes.class, LinkOption.NOFOLLOW_LINKS).fileKey();

    Tessary.encodeRGBA(gradient(WIDTH * 4, true, true), target.toString(), 75);

    assertEquals(writeFailed(target), HostLog.drain());
    assertEquals(before, Fixtures.listing(dir));
    assertEquals(kindBefore,
        Files.readAttributes(target, BasicFileAttributes.class, LinkOption.NOFOLLOW_LINKS).fileKey());
    assertFalse(Files.isRegularFile(target, LinkOption.NOFOLLOW_LINKS));
  }

  /** The umask of this process, as /proc tells it. */
  static int umask() throws IOException {
    for (String line : Files.readAllLines(Path.of("/proc/self/status"))) {
      if (line.startsWith("Umask:")) return Integer.parseInt(line.substring(6).trim(), 8);
    }
    throw new IOException("no umask in /proc/self/status");
  }

  @Test
  @DisabledOnOs(value = OS.WINDOWS, disabledReason = "POSIX permission bits and symbolic links")
  void aNewFileGetsTheModeTheUmaskGivesAndAReplacedOneKeepsItsOwn() throws IOException {
    Path fresh = dir.resolve("fresh.webp");
    Path existing = Files.write(dir.resolve("existing.webp"), OLD_CONTENT);
    Files.setPosixFilePermissions(existing, PosixFilePermissions.fromString("rw-------"));
    Tessary.encodeRGBA(gradient(WIDTH * 4, true, true), fresh.toString(), 75);
    Tessary.encodeRGBA(gradient(WIDTH * 4, true, true), existing.toString(), 75);

    int mode = 0;
    for (PosixFilePermission permission : Files.getPosixFilePermissions(fresh)) {
      mode |= 1 << (8 - permission.ordinal());
    }
    assertEquals(0666 & ~umask(), mode);
    assertEquals("rw-------", PosixFilePermissions.toString(Files.getPosixFilePermissions(existing)));
    assertEquals(List.of("existing.webp", "fresh.webp"), Fixtures.listing(dir));
  }

  @Test
  void danglingLinkIsReplacedByTheFile() throws IOException {
    Path link = Files.createSymbolicLink(dir.resolve("dangling.webp"), dir.resolve("nowhere.webp"));
    Tessary.encodeRGBA(gradient(WIDTH * 4, true, true), link.toString(), 75);
    assertEquals(written(link, WIDTH, HEIGHT), HostLog.drain());
    assertFalse(Files.isSymbolicLink(link));
    assertTrue(Files.isRegularFile(link));
    assertEquals(List.of("dangling.webp"), Fixtures.listing(dir));
  }

  @Test
  void missingDirectoryGivesNoFileAndAnErrorRecord() throws IOException {
    Path out = dir.resolve("missing/out.webp");
    Tessary.encodeRGBA(gradient(WIDTH * 4, true, true), out.toString(), 75);
    assertEquals(writeFailed(out), HostLog.drain());
    assertEquals(List.of(), Fixtures.listing(dir));
  }

  @Test
  @DisabledOnOs(value = OS.WINDOWS, disabledReason = "fills the disk with ulimit")
  void writeFailingPartWayLeavesTheOldFileIntact() throws Exception {
    Path out = Files.write(dir.resolve("intact.webp"), OLD_CONTENT);
    String output = EncodeInChild.runOnAFullDisk(out);

    assertTrue(output.contains("text=write file error"), output);
    assertFalse(output.contains("text=write file \n") || output.contains("DEBUG"), output);
    assertArrayEquals(OLD_CONTENT, Files.readAllBytes(out));
    assertEquals(List.of("intact.webp"), Fixtures.listing(dir));
  }

  @Test
  void unreadableBitmapGivesAnErrorRecordAndNoFile() throws IOException {
    Path out = dir.resolve("none.webp");
    Bitmap recycled = gradient(WIDTH * 4, true, true);
    recycled.recycle();

    Tessary.encodeRGBA(null, out.toString(), 75);
    Tessary.encodeRGBA(recycled, out.toString(), 75);

    assertEquals(
        List.of(
            new Record(ERROR, "Tessary", "bitmap info error\n"),
            new Record(ERROR, "Tessary", "lock pixels error\n")),
        HostLog.drain());
    assertFalse(recycled.isLocked());
    assertFalse(Files.exists(out));
  }

  @Test
  void nullPathDoesNothing() {
    Bitmap bitmap = gradient(WIDTH * 4, true, true);
    Tessary.encodeRGBA(bitmap, null, 75);
    assertEquals(List.of(), HostLog.drain());
    assertFalse(bitmap.isLocked());
  }

}
