package com.brackwell.tessary.imageio;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import javax.imageio.stream.ImageInputStream;

/** Reading a WebP file whole from a stream, and what its first chunk says. */
final class WebPFiles {
  /** The RIFF header: "RIFF", the size of what follows, "WEBP". */
  static final int HEADER_BYTES = 12;

  private WebPFiles() {}

  /** Whether {@code header} starts as a WebP file does. */
  static boolean isWebP(byte[] header) {
    return header.length >= HEADER_BYTES && fourCc(header, 0).equals("RIFF") && fourCc(header, 8).equals("WEBP");
  }

  /**
   * Whether the image may hold transparent pixels: a VP8X header's alpha flag, a lossless
   * bitstream's alpha hint; a plain lossy bitstream has none.
   */
  static boolean hasAlpha(byte[] file) {
    if (file.length < 25) return false;
    switch (fourCc(file, 12)) {
      case "VP8X":
        return (file[20] & 0x10) != 0;
      case "VP8L":
        // After the signature byte: 14 bits of width - 1, 14 of height - 1, then the alpha hint.
        return (littleEndianInt(file, 21) >>> 28 & 1) != 0;
      default:
        return false;
    }
  }

  /** Whether a file's header (its first 21 bytes at least) announces an ICC profile. */
  static boolean announcesIccProfile(byte[] file) {
    return fourCc(file, 12).equals("VP8X") && (file[20] & 0x20) != 0;
  }

  /**
   * The ICC profile of the first {@code length} bytes of a file: the ICCP chunk, which comes right
   * after a VP8X header that announces it, so that it is known before any frame; null when there
   * is none or it has not all come.
   */
  static byte[] iccProfile(byte[] file, int length) {
    final int vp8xEnd = HEADER_BYTES + 8 + 10;
    if (length < vp8xEnd + 8 || !announcesIccProfile(file)) return null;
    if (!fourCc(file, vp8xEnd).equals("ICCP")) return null;
    long size = littleEndianInt(file, vp8xEnd + 4);
    if (size > length - vp8xEnd - 8) return null;
    return java.util.Arrays.copyOfRange(file, vp8xEnd + 8, vp8xEnd + 8 + (int) size);
  }

  /** Reads until {@code length} bytes are in or the stream ends; answers how many came. */
  static int readUpTo(ImageInputStream stream, byte[] into, int offset, int length) throws IOException {
    int total = 0;
    while (total < length) {
      int read = stream.read(into, offset + total, length - total);
      if (read < 0) break;
      total += read;
    }
    return total;
  }

  private static String fourCc(byte[] bytes, int at) {
    return new String(bytes, at, 4, StandardCharsets.ISO_8859_1);
  }

  static long littleEndianInt(byte[] bytes, int at) {
    return (bytes[at] & 0xffL) | (bytes[at + 1] & 0xffL) << 8 | (bytes[at + 2] & 0xffL) << 16
        | (bytes[at + 3] & 0xffL) << 24;
  }
}
