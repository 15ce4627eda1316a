package com.brackwell.tessary.imageio;

import com.brackwell.tessary.ImageRefusedException;
import com.brackwell.tessary.Tessary;
import com.brackwell.tessary.WebPInfo;
import java.io.IOException;
import java.util.Arrays;
import javax.imageio.IIOException;
import javax.imageio.stream.ImageInputStream;

/**
 * A WebP file read from a stream only as far as the reader needs it: each read takes what the
 * stream has (never waiting for more than one byte), and hands it to the decoders at once, so an
 * animation's frame, or a still's rows so far, can be had before the file's end has come. The
 * bytes are kept for decoders at other sizes.
 */
final class ArrivingWebP implements AutoCloseable {
  // Small reads: an ImageInputStream's read may wait until it has all it
  // was asked for, and a frame should not wait for the bytes after it.
  private static final int CHUNK = 4096;

  private final ImageInputStream stream;
  private final Tessary atCanvas = Tessary.openArriving();
  private final byte[] chunk = new byte[CHUNK];
  private byte[] bytes = new byte[16 * CHUNK];
  private int length;
  private boolean whole;

  ArrivingWebP(ImageInputStream stream) {
    this.stream = stream;
  }

  /** The decoder at the canvas's size, holding every byte read. */
  Tessary atCanvas() {
    return atCanvas;
  }

  boolean isWhole() {
    return whole;
  }

  /** What the file says so far; sizes once an animation's first frame or a still's header has come. */
  WebPInfo info() {
    return atCanvas.info();
  }

  /** The bytes read so far. */
  byte[] bytes() {
    return Arrays.copyOf(bytes, length);
  }

  /** The header's alpha flag (a VP8X flag, a lossless bitstream's hint), once it has come. */
  /** The file's ICC profile, or null for none or one not all come yet. */
  byte[] iccProfile() {
    return WebPFiles.iccProfile(bytes, length);
  }

  /** Reads on until the ICC profile that the file's header announces has come whole. */
  void readIccProfile() throws IIOException {
    while (!whole && iccProfile() == null && announcesIccProfile()) readSome();
  }

  private boolean announcesIccProfile() {
    return length < 21 || WebPFiles.announcesIccProfile(bytes);
  }

  boolean hasAlpha() {
    return WebPFiles.hasAlpha(bytes());
  }

  /**
   * Reads on until {@code enough} holds or the file has come whole.
   *
   * @throws IIOException when the stream ends before the file does, fails, or its bytes prove the
   *     file bad
   */
  void readUntil(Condition enough) throws IIOException {
    while (!whole && !enough.holds(atCanvas.info())) readSome();
  }

  void readWhole() throws IIOException {
    readUntil(info -> false);
  }

  /** Whether enough of the file has come. */
  interface Condition {
    boolean holds(WebPInfo soFar);
  }

  /**
   * One read of what the stream has, handed to the decoder: never past the file's end, which its
   * first eight bytes give, so that what follows it in the stream stays there.
   */
  void readSome() throws IIOException {
    try {
      long total = length < 8 ? WebPFiles.HEADER_BYTES : 8 + WebPFiles.littleEndianInt(bytes, 4);
      int wanted = (int) Math.max(1, Math.min(CHUNK, total - length));
      int read = stream.read(chunk, 0, wanted);
      if (read < 0) {
        whole = true;
        atCanvas.finish();
        return;
      }
      if (length + read > bytes.length) bytes = Arrays.copyOf(bytes, Math.max(bytes.length * 2, length + read));
      System.arraycopy(chunk, 0, bytes, length, read);
      length += read;
      whole = !atCanvas.append(chunk, 0, read);
    } catch (ImageRefusedException refused) {
      whole = true;
      throw new IIOException(refused.getMessage(), refused);
    } catch (IOException e) {
      throw new IIOException("cannot read the WebP file: " + e.getMessage(), e);
    }
  }

  /**
   * A new decoder of the bytes read so far, to be kept up with {@link #feed}; its caller closes
   * it.
   */
  Tessary another() throws IIOException {
    Tessary decoder = Tessary.openArriving();
    feed(decoder, 0);
    return decoder;
  }

  /**
   * Gives {@code decoder} the bytes read after its first {@code fed}; answers how many it has now.
   */
  int feed(Tessary decoder, int fed) throws IIOException {
    try {
      if (fed < length && decoder.awaitingBytes()) decoder.append(bytes, fed, length - fed);
      if (whole && decoder.awaitingBytes()) decoder.finish();
    } catch (ImageRefusedException refused) {
      throw new IIOException(refused.getMessage(), refused);
    }
    return length;
  }

  @Override
  public void close() {
    atCanvas.close();
    bytes = null;
  }
}
