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
