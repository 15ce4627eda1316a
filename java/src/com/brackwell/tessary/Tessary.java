package com.brackwell.tessary;

import android.graphics.Bitmap;
import java.io.IOException;
import java.io.OutputStream;
import java.nio.ByteBuffer;
import java.util.Arrays;
import java.util.Collections;
import java.util.List;
import java.util.Objects;
import java.util.Set;
import java.util.concurrent.ConcurrentHashMap;
import java.util.concurrent.atomic.AtomicInteger;

/**
 * Decodes a still or animated WebP image frame by frame into a direct {@link ByteBuffer}, an
 * {@code int[]} raster or an Android {@code Bitmap}, through libwebp in the native library {@code
 * libtessary.so}. Encoding has classes of its own ({@link StillEncoder}, {@link AnimationEncoder},
 * {@link GifConverter}), and so do the process-wide limits ({@link Limits}); this class keeps
 * {@link #encodeRGBA}, which reports through the log alone.
 *
 * <p>Decoding, for one object:
 *
 * <pre>{@code
 * try (Tessary decoder = new Tessary()) {
 *   WebPInfo info = new WebPInfo();
 *   decoder.initialize(bytes, info);
 *   ByteBuffer frame = Tessary.allocateFrameBuffer(info);
 *   while (decoder.hasNextFrame()) {
 *     decoder.nextFrame(frame, info);   // RGBA, not premultiplied, info.timeStamp = end time
 *   }
 * }   // close() releases the native decoder
 * }</pre>
 *
 * <p>{@link #nextFrame(ByteBuffer)} delivers the same frames without an info object, answering
 * each frame's end time, at the cost of one native call per frame.
 *
 * <p>Frames are RGBA, 8 bits per channel, not premultiplied, rows top to bottom without gaps:
 * {@code canvasWidth * canvasHeight * 4} bytes. An animation is composed on its canvas and played
 * as many times as its loop count asks (0: for ever); a still image has one frame. On Android,
 * {@link #nextFrameToBitmap} writes frames straight into a {@code Bitmap} instead, premultiplied
 * as Android draws them.
 *
 * <p>The contract:
 *
 * <ul>
 *   <li>Lifecycle: {@code initialize}, then any sequence of {@code hasNextFrame}, {@code
 *       nextFrame}, {@code nextFrameToBitmap} and {@code seekToFrame}, then {@code release} (or
 *       {@code close}). Calls before {@code initialize} or after {@code release} do nothing (and
 *       {@code seekToFrame} throws); a second {@code initialize} replaces the image.
 *   <li>Threads: any method of any object may be called from any thread. Different objects work
 *       in parallel; the calls on one object wait for each other, and {@code release} waits for
 *       the calls in flight on its object, so a decoder is never freed while in use. Decoding one
 *       image from several threads at once is safe but serial: each thread gets whichever frame
 *       comes next.
 *   <li>The native side finds an object's decoder by the object's {@link #hashCode()} and tells
 *       objects apart by their identity, so two objects never share a decoder, whatever their
 *       hash codes. This class gives every live instance a value of its own; a subclass that
 *       overrides {@code hashCode} must keep its value the same from {@code initialize} to
 *       {@code release}.
 *   <li>Memory: a decoder holds a copy of the image and, for an animation, one canvas of {@code
 *       canvasWidth * canvasHeight * 4} bytes and a scratch for its largest frame that blends
 *       (after a damaged frame: that is not a key frame). An object dropped without {@code
 *       release()} has its decoder freed some time after the garbage collector finds it
 *       unreachable; when the decoders held would pass the
 *       {@linkplain Limits#nativeMemoryLimit() native memory limit}, {@code initialize} first frees
 *       those of dropped objects, asking the VM for a collection when needed. {@code release()}
 *       (or try-with-resources) stays the prompt way.
 *   <li>Failures are not reported as exceptions: an image that cannot be parsed gives zero
 *       information and no frames; an animation frame that cannot be decoded leaves the canvas
 *       as it was under the frame (see {@link #nextFrame}). Diagnostics go to the Android log
 *       (stderr on a desktop), written when the call that makes them is done.
 *   <li>Hostile input: an image whose canvas has more pixels than the {@linkplain
 *       Limits#pixelBudget() pixel budget}, or whose frames ask for more work than its bytes allow
 *       (the {@linkplain Limits#workBudget() work budget}), is refused like bytes that cannot be
 *       parsed, before its canvas or pixels are allocated (only the copy of its bytes and the
 *       container's parse come first).
 *   <li>Buffers: frames are written from the buffer's start, up to its capacity, whatever its
 *       position and limit, which are left as they are. A buffer mapped from a file that shrinks
 *       while a frame is written raises SIGBUS, as any access to such a mapping does.
 * </ul>
 */
public class Tessary implements AutoCloseable {
  static {
    NativeLibrary.load();
  }

  private static final AtomicInteger nextKey = new AtomicInteger(1);
  // Keys of the instances not yet collected; a key is handed out again only
  // once its object is gone, however long the process runs.
  private static final Set<Integer> keysInUse = Collections.newSetFromMap(new ConcurrentHashMap<>());

  private final int key = newKey();

  /** A new object without an image; {@link #initialize} hands one over. */
  public Tessary() {
    DroppedObjects.watch(this, new KeyRelease(key));
  }

  /**
   * Gives a dropped object's key back. A class of its own, not an anonymous one, which would hold
   * the object it watches and keep it from ever being dropped.
   */
  private static final class KeyRelease implements Runnable {
    private final int key;

    KeyRelease(int key) {
      this.key = key;
    }

    @Override
    public void run() {
      keysInUse.remove(key);
    }
  }

  private static int newKey() {
    int candidate;
    do {
      candidate = nextKey.getAndIncrement();
    } while (!keysInUse.add(candidate));
    return candidate;
  }

  /**
   * The versions of the native library and of the libwebp inside it, as text, for example
   * "Tessary 0.3.0 (libwebp decoder 1.5.0, encoder 1.5.0, demux 1.5.0, mux 1.5.0)". Writes no log
   * record.
   *
   * @return the versions
   */
  public static native String version();

  /** Writes the versions of libwebp's mux, demux and decoder libraries to the log. */
  public static native void checkWebPVersion();

  /**
   * The log records dropped so far in this process because a log sink called back into the
   * library while it was handed the records of its own earlier call. A sink (off Android, one
   * behind {@code System.Logger}) may call into the library: the records of that call are written
   * after the record that the sink was handed, once the call is done. The records of a call that
   * it makes while handed one of those are dropped and counted here, so that a sink that calls
   * back for every record, guarded by a flag of its own or not, ends after two rounds. Always 0
   * where nothing calls back, as on Android's own log.
   *
   * @return the number of records dropped, never reset
   */
  public static native long droppedLogRecords();

  /**
   * Hands over a whole encoded image, which is copied, and fills {@code info} with what is known
   * before the first frame.
   *
   * @param image the bytes of a WebP file; {@code null} reads as empty
   * @param info any object with the eight {@code int} fields of {@link WebPInfo}, normally a
   *     {@code WebPInfo}; {@code null} is left alone
   */
  public native void initialize(byte[] image, Object info);

  /**
   * A new object holding {@code image}, or the reason why it cannot be decoded at all: the typed
   * way to open an image, where {@link #initialize} answers silently with zero information. The
   * image's information is then {@link #info()}; {@code close()} frees the decoder.
   *
   * <pre>{@code
   * try (Tessary decoder = Tessary.open(bytes)) {
   *   WebPInfo info = decoder.info();
   *   ...
   * } catch (ImageRefusedException refused) {
   *   System.err.println(refused.getMessage());   // what the image asked for, in words
   * }
   * }</pre>
   *
   * <p>Cost: as {@link #initialize}. Threads: any.
   *
   * @param image the bytes of a WebP file; they are copied
   * @return an object holding the image
   * @throws ImageRefusedException when the bytes are not a WebP image, the file ends early, or the
   *     image asks for more than the {@linkplain Limits process's limits} allow
   * @throws NullPointerException when {@code image} is null
   */
  public static Tessary open(byte[] image) throws ImageRefusedException {
    Objects.requireNonNull(image, "image");
    Tessary decoder = new Tessary();
    try {
      decoder.nativeOpen(decoder.hashCode(), image);
    } catch (ImageRefusedException | RuntimeException | Error refused) {
      decoder.close();
      throw refused;
    }
    return decoder;
  }

  private native void nativeOpen(int key, byte[] image) throws ImageRefusedException;

  /**
   * A new object for a WebP file whose bytes arrive in pieces (a download, a pipe): {@link
   * #append} hands it each piece as it comes, and {@link #finish} says that no more will. An
   * animation's frames can be taken as soon as their bytes have come, through every road ({@code
   * ByteBuffer}, {@code int[]}, {@code Bitmap}, retained frames, a target size set once the first
   * frame is there); a still once it has come whole.
   *
   * <pre>{@code
   * try (Tessary decoder = Tessary.openArriving()) {
   *   for (int n; (n = in.read(chunk)) > 0; ) {
   *     decoder.append(chunk, 0, n);
   *     while (decoder.hasNextFrame() && shown < decoder.info().frameCount) show(decoder.nextFrame(frame));
   *   }
   *   decoder.finish();
   * }
   * }</pre>
   *
   * <p>{@link #hasNextFrame()} answers for what has come; at the last frame that has come it is
   * false while {@link #awaitingBytes()} is true, so a player can tell "wait" from "ended". The
   * frames equal those of the whole file, whatever the pieces. The information ({@link #info()})
   * grows with the file: sizes and loop count once the first frame has come, the frame count as
   * frames come.
   *
   * <p>Cost: each byte is copied once, into one block that grows with the bytes (a header that
   * declares far more than comes costs what came), and the container is read once in all, whatever
   * the pieces. A frame comes as soon as its chunk's last byte has; the work budget ({@link
   * Limits}) counts the bytes that have come, so a frame (or a still's rows) that they do not pay
   * for yet waits for more, and a file whose declared length could never pay is refused. Memory:
   * the bytes come so far, the frame table and the canvas, counted against the native memory
   * limit. Threads: as every method of this class.
   *
   * @return an object that waits for the file's first bytes
   */
  public static Tessary openArriving() {
    Tessary decoder = new Tessary();
    decoder.nativeOpenArriving(decoder.hashCode());
    return decoder;
  }

  private native void nativeOpenArriving(int key);

  /**
   * Adds the next bytes of a file opened with {@link #openArriving()}; frames they complete can
   * be taken at once. Bytes past the file's declared end are ignored.
   *
   * @param bytes the bytes, copied
   * @param offset where they start in {@code bytes}
   * @param length how many
   * @return whether more bytes are awaited: false once the file has come whole
   * @throws ImageRefusedException once the bytes prove that the file is not a WebP image, or is
   *     over a {@linkplain Limits limit}; the frames before stay available, and no more come
   * @throws IllegalStateException when the object does not await bytes: not opened with {@code
   *     openArriving}, refused, finished or released
   * @throws IndexOutOfBoundsException when the range lies outside {@code bytes}
   * @throws NullPointerException when {@code bytes} is null
   */
  public boolean append(byte[] bytes, int offset, int length) throws ImageRefusedException {
    Objects.requireNonNull(bytes, "bytes");
    if (offset < 0 || length < 0 || offset > bytes.length - length) {
      throw new IndexOutOfBoundsException(
          "bytes " + offset + " to " + ((long) offset + length) + " of an array of " + bytes.length);
    }
    int key = hashCode();
    if (!nativeAwaitingBytes(key)) throw new IllegalStateException("no bytes awaited: openArriving first");
    return nativeAppend(key, bytes, offset, length);
  }

  /**
   * Adds all of {@code bytes}; see {@link #append(byte[], int, int)}.
   *
   * @param bytes the bytes, copied
   * @return whether more bytes are awaited
   * @throws ImageRefusedException as {@link #append(byte[], int, int)} says
   */
  public boolean append(byte[] bytes) throws ImageRefusedException {
    return append(bytes, 0, bytes.length);
  }

  private native boolean nativeAppend(int key, byte[] bytes, int offset, int length)
      throws ImageRefusedException;

  /**
   * Says that no more bytes come. The frames that have come stay available.
   *
   * @throws ImageRefusedException when the file has not come whole ({@link
   *     ImageRefusedException.Reason#TRUNCATED}, with how many of its bytes came) or turned out bad
   * @throws IllegalStateException when the object holds no image
   */
  public void finish() throws ImageRefusedException {
    nativeFinish(hashCode());
  }

  private native void nativeFinish(int key) throws ImageRefusedException;

  /**
   * For a still opened with {@link #openArriving()}: writes the rows that the bytes come so far
   * decode to, from row {@code fromRow} on, as ARGB ints, and answers how many rows from the top
   * are decoded, so that a large picture can show as it downloads: pass the last answer as {@code
   * fromRow}, and each row is written once. Its size is {@link #info()}'s canvas once its header has
   * come. The finished picture is the next frame, once the file has come whole.
   *
   * <p>Cost: libwebp decodes on from where the last call stopped; the first call sets aside a
   * picture of the canvas's size, which the object keeps. Threads: as every method of this class.
   *
   * @param argb where the rows go
   * @param offset where the first row starts in {@code argb}
   * @param scanlineStride ints from one row to the next, at least the canvas width
   * @param fromRow the first row to write; rows before it are left alone
   * @return the rows decoded, from the top: 0 before the picture's header has come, and for
   *     animations, whose frames come whole
   * @throws IllegalArgumentException when the canvas does not fit {@code argb} at that offset and
   *     stride
   * @throws IllegalStateException when the object holds no image
   */
  public int rowsSoFar(int[] argb, int offset, int scanlineStride, int fromRow) {
    Objects.requireNonNull(argb, "argb");
    return nativeRowsSoFar(hashCode(), argb, offset, scanlineStride, fromRow);
  }

  private native int nativeRowsSoFar(int key, int[] argb, int offset, int scanlineStride, int fromRow);

  /**
   * Whether more bytes are awaited: the object was opened with {@link #openArriving()}, and its
   * file has not come whole, been refused or been finished.
   *
   * @return true while frames may still come
   */
  public boolean awaitingBytes() {
    return nativeAwaitingBytes(hashCode());
  }

  private native boolean nativeAwaitingBytes(int key);

  /**
   * The information about the image and its last frame, as {@link #initialize} and {@link
   * #nextFrame(ByteBuffer, Object)} fill an info object.
   *
   * @return a new info object
   * @throws IllegalStateException when the object holds no image: before {@code initialize} or
   *     after {@code release}
   */
  public WebPInfo info() {
    WebPInfo info = new WebPInfo();
    if (!nativeInfo(hashCode(), info)) throw new IllegalStateException("no image: initialize first");
    return info;
  }

  private native boolean nativeInfo(int key, WebPInfo info);

  /**
   * Whether {@link #nextFrame} will deliver another frame.
   *
   * @return false before {@code initialize}, after {@code release}, after a still's frame and
   *     after an animation's last pass
   */
  public native boolean hasNextFrame();

  /**
   * Writes the next frame into {@code buffer} and refreshes {@code info}.
   *
   * <p>A still image is decoded straight into a buffer that holds the whole picture. If its pixels
   * turn out damaged part-way, the picture's bytes are left cleared (all 0) rather than half
   * written. An animation frame that cannot be decoded draws nothing: the canvas is delivered as
   * the frames before left it under the frame's rectangle (transparent there, for a key frame),
   * with the frame's own end time and an error record, and the frames after it compose as usual.
   * End times that would pass {@code Integer.MAX_VALUE} stay at it.
   *
   * @param buffer a direct buffer of {@code info.frameBytes()} bytes; a smaller one receives only
   *     what fits, and a buffer that is not direct, or is read-only, receives nothing while the
   *     frame still counts as delivered
   * @param info as for {@link #initialize}
   */
  public native void nextFrame(ByteBuffer buffer, Object info);

  /**
   * Writes the next frame into {@code buffer} and answers its end time: the lean form of {@link
   * #nextFrame(ByteBuffer, Object)} for callers that need nothing else per frame. Same frames,
   * looping and log records; the image's sizes, frame count and loop count are those that {@link
   * #initialize} reported. It replaces {@code hasNextFrame} too:
   *
   * <pre>{@code
   * for (int end; (end = decoder.nextFrame(frame)) >= 0; ) show(frame, end);
   * }</pre>
   *
   * <p>Cost: one native call and the frame's work. The other form also asks {@code hashCode()},
   * the buffer and the eight fields of the info object through JNI on every call, a few
   * microseconds, which small frames feel. Threads: as every method of this class.
   *
   * @param buffer a direct, writable buffer of at least {@code canvasWidth * canvasHeight * 4}
   *     bytes; the frame is written from its start, its position and limit are left alone
   * @return the frame's end time in milliseconds from the start of its pass (0 for a still), or
   *     -1 when no frame is left: after a still's frame, after an animation's last pass, and for
   *     bytes that are not a WebP image
   * @throws IllegalArgumentException when the buffer is not direct, is read-only or is smaller
   *     than a frame
   * @throws IllegalStateException when the object holds no image: before {@code initialize} or
   *     after {@code release}
   * @throws NullPointerException when {@code buffer} is null
   */
  public int nextFrame(ByteBuffer buffer) {
    Objects.requireNonNull(buffer, "buffer");
    if (!buffer.isDirect() || buffer.isReadOnly()) {
      throw new IllegalArgumentException("frames are written into a direct, writable buffer");
    }
    return deliverFrame(hashCode(), buffer);
  }

  private native int deliverFrame(int key, ByteBuffer buffer);

  /**
   * Writes the next frame into {@code int} pixels and answers its end time, as {@link
   * #nextFrame(ByteBuffer)} does into a buffer: each pixel is one {@code int}, {@code 0xAARRGGBB},
   * straight alpha, the layout of a desktop {@code BufferedImage.TYPE_INT_ARGB} raster and of
   * Android's {@code Bitmap.setPixels}. libwebp and the compositor write the ints in place, with
   * no conversion pass: a still is decoded straight into the array.
   *
   * <pre>{@code
   * BufferedImage image = new BufferedImage(info.canvasWidth, info.canvasHeight, BufferedImage.TYPE_INT_ARGB);
   * int[] pixels = ((DataBufferInt) image.getRaster().getDataBuffer()).getData();
   * int end = decoder.nextFrame(pixels, 0, info.canvasWidth);
   * }</pre>
   *
   * <p>Cost: one native call and the frame's work; the array is held in place while the frame is
   * written, which may hold the VM's garbage collector off for that long. Threads: as every method
   * of this class.
   *
   * @param argb the pixels; row {@code y} of the frame starts at {@code offset + y *
   *     scanlineStride}, and the ints between rows are left alone
   * @param offset where the first row starts, 0 or more
   * @param scanlineStride ints from the start of one row to the next, at least the frame's width
   * @return the frame's end time in milliseconds from the start of its pass (0 for a still), or
   *     -1 when no frame is left, as for {@link #nextFrame(ByteBuffer)}
   * @throws IllegalArgumentException when the frame does not fit the array at that offset and
   *     stride
   * @throws IllegalStateException when the object holds no image: before {@code initialize} or
   *     after {@code release}
   * @throws NullPointerException when {@code argb} is null
   */
  public int nextFrame(int[] argb, int offset, int scanlineStride) {
    Objects.requireNonNull(argb, "argb");
    return deliverArgbFrame(hashCode(), argb, offset, scanlineStride);
  }

  private native int deliverArgbFrame(int key, int[] argb, int offset, int scanlineStride);

  /**
   * Writes the next frame into a destination that keeps its pixels between frames, writing only
   * the pixels that changed since the frame it holds, and answers its end time as {@link
   * #nextFrame(ByteBuffer)} does. Afterwards the destination holds exactly what a full delivery
   * gives, and says which rectangle was written ({@link RetainedFrame#changedX()} and the rest;
   * empty when no pixel changed, or no frame was left). A destination that this decoder did not
   * write last, at its current size, takes the whole frame; see {@link RetainedFrame} for what it
   * knows and what stays the caller's duty.
   *
   * <p>Cost: the frame's decoding and the changed rectangle's copy, where the other roads copy the
   * whole frame. Threads: as every method of this class; deliveries into one destination wait for
   * each other.
   *
   * @param destination where the frame goes: a buffer, an {@code int[]} or a bitmap that holds the
   *     frame's size ({@code canvasWidth x canvasHeight}, or the target size)
   * @return the frame's end time in milliseconds from the start of its pass (0 for a still), or -1
   *     when no frame is left
   * @throws IllegalArgumentException when the frame does not fit the destination, or a bitmap is
   *     not {@code ARGB_8888} of the frame's size
   * @throws IllegalStateException when the object holds no image (before {@code initialize} or
   *     after {@code release}), or the bitmap's pixels cannot be locked (a recycled bitmap)
   * @throws NullPointerException when {@code destination} is null
   */
  public int nextFrameInto(RetainedFrame destination) {
    Objects.requireNonNull(destination, "destination");
    synchronized (destination) {
      return deliverRetained(hashCode(), destination.pixels, destination.kind, destination.offset,
          destination.stride, destination.held, destination.changed);
    }
  }

  private native int deliverRetained(
      int key, Object pixels, int kind, int offset, int stride, long[] held, int[] changed);

  /**
   * Every frame of one pass as the file describes it (rectangle, duration, end time, compression,
   * alpha, blending, disposal, key frame), from the container alone: nothing is decoded, and the
   * frames to come are not touched. A still has one frame, covering the canvas, of 0 ms.
   *
   * <p>Cost: one native call and a few nanoseconds a frame (the table was read when {@link
   * #initialize} parsed the file). Threads: as every method of this class.
   *
   * @return the frames in order, unmodifiable; empty for bytes that are not a WebP image
   * @throws IllegalStateException when the object holds no image: before {@code initialize} or
   *     after {@code release}
   */
  public List<WebPFrame> frameTable() {
    int[] packed = nativeFrameTable(hashCode());
    WebPFrame[] frames = new WebPFrame[packed.length / Wire.FRAME_FIELDS];
    for (int i = 0; i < frames.length; i++) {
      int at = i * Wire.FRAME_FIELDS;
      frames[i] = new WebPFrame(packed[at], packed[at + 1], packed[at + 2], packed[at + 3], packed[at + 4],
          packed[at + 5], packed[at + 6]);
    }
    return Collections.unmodifiableList(Arrays.asList(frames));
  }

  private native int[] nativeFrameTable(int key);

  /**
   * The image's ICC colour profile, as its ICCP chunk holds it: the bytes that {@code webpmux -get
   * icc} gives. Read from the file in memory; nothing is decoded. Threads: as every method of this
   * class.
   *
   * @return a new array, or null when the image has no profile (or the bytes are not a WebP image)
   * @throws IllegalStateException when the object holds no image: before {@code initialize} or
   *     after {@code release}
   */
  public byte[] iccProfile() {
    return nativeMetadata(hashCode(), Wire.METADATA_ICC);
  }

  /**
   * The image's EXIF metadata, as its EXIF chunk holds it ({@code webpmux -get exif}).
   *
   * @return a new array, or null when the image has none
   * @throws IllegalStateException when the object holds no image
   */
  public byte[] exifMetadata() {
    return nativeMetadata(hashCode(), Wire.METADATA_EXIF);
  }

  /**
   * The image's XMP metadata, as its XMP chunk holds it ({@code webpmux -get xmp}).
   *
   * @return a new array, or null when the image has none
   * @throws IllegalStateException when the object holds no image
   */
  public byte[] xmpMetadata() {
    return nativeMetadata(hashCode(), Wire.METADATA_XMP);
  }

  private native byte[] nativeMetadata(int key, int kind);

  /**
   * Counts an animation's frames of 10 ms or less as 100 ms, as every browser shows them, or, with
   * {@code false}, as the file stores them (the default). Animations made for the web rely on the
   * browsers' rule; a player that passed 0 ms through would race through them. It changes end
   * times only, from the next delivery on: {@code timeStamp}, the answers of {@link
   * #nextFrame(ByteBuffer)}, and the durations and end times of {@link #frameTable()}. Frames,
   * counts and log records stay as they are; stills have no timing to change. Threads: as every
   * method of this class.
   *
   * @param asBrowsers true for the browsers' rule
   * @throws IllegalStateException when the object holds no image: before {@code initialize} or
   *     after {@code release}
   */
  public void setBrowserFrameTiming(boolean asBrowsers) {
    if (!nativeTimeAsBrowsers(hashCode(), asBrowsers)) {
      throw new IllegalStateException("no image to time: initialize first");
    }
  }

  private native boolean nativeTimeAsBrowsers(int key, boolean asBrowsers);

  /**
   * Whether the frame last delivered, by any road, lost pixels to a bitstream that could not be
   * decoded: a still whose picture was left cleared, or an animation frame that drew nothing (its
   * delivery also wrote an error record). For callers that must not pass a damaged picture off as
   * whole. Cost: one native call. Threads: as every method of this class.
   *
   * @return true when the last frame delivered is damaged; false before the first frame, and when
   *     the object holds no image
   */
  public boolean isLastFrameDamaged() {
    return lastFrameDamaged(hashCode());
  }

  private native boolean lastFrameDamaged(int key);

  /**
   * Throws when the frame last delivered is damaged ({@link #isLastFrameDamaged()}), for callers
   * that hand failures on as exceptions. Cost and threads: as {@link #isLastFrameDamaged()}.
   *
   * @throws ImageRefusedException with {@link ImageRefusedException.Reason#FRAME_DAMAGED} when the
   *     last frame delivered lost pixels to a bitstream that could not be decoded
   */
  public void requireLastFrameWhole() throws ImageRefusedException {
    if (isLastFrameDamaged()) {
      throw new ImageRefusedException(ImageRefusedException.Reason.FRAME_DAMAGED.ordinal(),
          "the frame's bitstream is damaged: libwebp cannot decode its pixels");
    }
  }

  /**
   * Writes the next frame straight into an Android bitmap and refreshes {@code info}, like {@link
   * #nextFrame} (same frames, looping and log records) but without a buffer of the caller's own
   * and without a second copy: the frame goes into the bitmap's pixels in one pass, premultiplied
   * by alpha as Android draws them, unless the bitmap holds straight alpha ({@code
   * setPremultiplied(false)}). A colour c with alpha a becomes c * a / 255 rounded down, as in
   * Android's own WebP decoding.
   *
   * <p>The bitmap must be {@code ARGB_8888} and exactly the canvas size; any row stride is fine.
   * Another bitmap receives nothing, a warning goes to the log, and the frame is not used up, so
   * the call can be repeated with a good bitmap. A null or recycled bitmap gives an error record,
   * likewise without using up the frame.
   *
   * <pre>{@code
   * // On a background thread; one bitmap, reused for every frame.
   * Bitmap bitmap = Bitmap.createBitmap(info.canvasWidth, info.canvasHeight, Bitmap.Config.ARGB_8888);
   * long passStart = SystemClock.uptimeMillis();
   * int previousEnd = 0;
   * while (decoder.hasNextFrame()) {
   *   decoder.nextFrameToBitmap(bitmap, info);
   *   if (info.timeStamp < previousEnd) passStart += previousEnd;  // a new pass began
   *   previousEnd = info.timeStamp;
   *   view.postInvalidate();                                        // draws the bitmap now
   *   SystemClock.sleep(Math.max(0, passStart + info.timeStamp - SystemClock.uptimeMillis()));
   * }
   * }</pre>
   *
   * <p>(A view that draws while the next frame is written sees it change; swapping two bitmaps
   * avoids that.)
   *
   * <p>Colours: the pixels are the file's samples as stored, never converted; Android draws a
   * bitmap as sRGB unless it is tagged otherwise. For a file with an ICC profile ({@link
   * #iccProfile()}), {@link ProfileColorSpace#androidName} names the Android colour space it
   * describes, with which an app on API 26 or later creates the bitmap (API 23 to 25 draw sRGB
   * only); other profiles' bytes are there for an app's own colour management.
   *
   * @param bitmap an {@code ARGB_8888} bitmap of {@code canvasWidth x canvasHeight} pixels
   * @param info as for {@link #initialize}
   */
  public native void nextFrameToBitmap(Bitmap bitmap, Object info);

  /**
   * Makes frame {@code index} of the current pass the next one that {@link #nextFrame} or {@link
   * #nextFrameToBitmap} delivers, with the pixels and {@code timeStamp} that playing the pass gives
   * it; the frames after it follow as in play.
   *
   * <p>Cost: nothing happens here beyond bookkeeping. The next delivery composes the frame from
   * the last key frame at or before {@code index} (a frame that needs nothing of the frames before
   * it), or goes on from the current frame when that is on the way; never from the start when it
   * need not.
   *
   * <p>On a still image, index 0 makes its picture the next frame again. After an animation's last
   * pass has ended, a seek reopens that pass: playing on from {@code index} ends the pass again,
   * with the log's stop record again. The info object is refreshed by the next delivery, not here.
   *
   * @param index the frame, from 0 to {@code frameCount - 1}
   * @throws IllegalArgumentException when {@code index} is not a frame of the image (every index,
   *     for bytes that are not a WebP image)
   * @throws IllegalStateException when the object holds no image: before {@code initialize} or
   *     after {@code release}
   */
  public native void seekToFrame(int index);

  /**
   * Shows every frame from now on at {@code width x height} pixels, scaled down from the whole
   * canvas: what a view of that size shows, for the memory and copying that size takes. Call it
   * between {@link #initialize} and the first frame; a later call before the first frame replaces
   * the size.
   *
   * <pre>{@code
   * decoder.initialize(bytes, info);                        // info: the image's own size
   * int height = Math.max(1, info.canvasHeight * 128 / info.canvasWidth);
   * decoder.setTargetSize(128, height, info);               // info: 128 x height from now on
   * ByteBuffer frame = Tessary.allocateFrameBuffer(info);   // 128 * height * 4 bytes
   * }</pre>
   *
   * <p>What changes: {@code canvasWidth} and {@code canvasHeight} of the info object, here and
   * after every frame, report the target size, and so do {@code width} and {@code height} after
   * each frame; {@link #allocateFrameBuffer} then sizes a buffer for it, and {@link
   * #nextFrameToBitmap} takes a bitmap of it. Every road delivers at the target size: {@link
   * #nextFrame(ByteBuffer, Object)}, {@link #nextFrame(ByteBuffer)}, {@link #nextFrameToBitmap}, and
   * {@link #seekToFrame}, which gives what playing gives at that size. Frame and loop counts, end
   * times, the background colour and the log records stay as they are. Without a target size
   * nothing changes at all; the canvas's own size brings the full-size frames back.
   *
   * <p>How: a still is scaled by libwebp while it decodes, without a full-size picture. An
   * animation is composed on one canvas of the target size: each frame is decoded at full size into
   * a scratch of its own rectangle (a lossy frame as its luma, chroma and alpha planes, turned into
   * colour only once averaged) and added onto the canvas by area averaging in premultiplied
   * space, on one grid for the whole canvas, so that rectangles meet without seams, and a pixel that
   * no frame reaches never changes. A frame without alpha that covers the canvas is scaled by
   * libwebp itself. Memory: the encoded copy, the frame table, the target-size canvas and the
   * scratch (the largest frame that libwebp does not scale); a 1920 x 1080 animation shown at 480 x
   * 270 holds about an eighth of what it holds at full size. The native memory limit counts what is
   * held from here on.
   *
   * <p>Sizes: only downscaling: each side from 1 up to the canvas's. Sides are scaled
   * independently, so a size of another aspect ratio stretches the picture. Threads: as every
   * method of this class.
   *
   * @param width the width of every frame from now on, 1 to {@code canvasWidth}
   * @param height the height of every frame from now on, 1 to {@code canvasHeight}
   * @param info refreshed with the new sizes, as by {@link #initialize}; {@code null} is left alone
   * @throws IllegalArgumentException for a side under 1 or over the canvas's, or, for an animation
   *     taller than 65535 pixels, a height whose ratio to the canvas's reduces to over 65535 parts
   * @throws IllegalStateException when the object holds no image (before {@code initialize}, after
   *     {@code release}, or bytes that are not a WebP image), or a frame was taken already
   * @throws OutOfMemoryError when there is no memory for the smaller canvas
   */
  public void setTargetSize(int width, int height, Object info) {
    requirePositive(width, height, "a target size");
    applyTarget(0, 0, 0, 0, width, height, info);
  }

  /**
   * Shows a still's region of interest from now on, scaled to {@code targetWidth x targetHeight}
   * pixels: libwebp cuts the region out, then scales it, while it decodes, as {@code dwebp -crop X
   * Y W H -resize TW TH} does, without a full-size picture. Like {@link #setTargetSize}, it is
   * called before the first frame, and the info object then reports the target size. libwebp
   * starts a lossy picture's region at even coordinates (an odd {@code x} or {@code y} is taken
   * one less, as its chroma covers two by two pixels) and a lossless picture's where asked. An
   * animation takes only its whole canvas as a region, as {@link #setTargetSize} shows it.
   * Threads: as every method of this class.
   *
   * @param x the region's left edge in the picture, 0 or more
   * @param y the region's top edge in the picture, 0 or more
   * @param width the region's width, at least 1, within the picture
   * @param height the region's height, at least 1, within the picture
   * @param targetWidth the width of the frame, 1 to {@code width}
   * @param targetHeight the height of the frame, 1 to {@code height}
   * @param info refreshed with the new sizes; {@code null} is left alone
   * @throws IllegalArgumentException for a region outside the picture, a target size under 1 or
   *     larger than the region, or a region of an animation other than its whole canvas
   *     (animations are scaled whole)
   * @throws IllegalStateException when the object holds no image, or a frame was taken already
   */
  public void setTargetRegion(
      int x, int y, int width, int height, int targetWidth, int targetHeight, Object info) {
    if (x < 0 || y < 0) throw new IllegalArgumentException("a region starts at 0 or more, not " + x + ", " + y);
    requirePositive(width, height, "a region");
    requirePositive(targetWidth, targetHeight, "a target size");
    applyTarget(x, y, width, height, targetWidth, targetHeight, info);
  }

  private static void requirePositive(int width, int height, String what) {
    if (width < 1 || height < 1) {
      throw new IllegalArgumentException(what + " needs 1 pixel a side at least, not " + width + " x " + height);
    }
  }

  private void applyTarget(int x, int y, int width, int height, int targetWidth, int targetHeight, Object info) {
    int answer = nativeSetTarget(hashCode(), x, y, width, height, targetWidth, targetHeight, info);
    String size = targetWidth + " x " + targetHeight;
    switch (answer) {
      case Wire.TARGET_SET:
        return;
      case Wire.TARGET_NO_IMAGE:
        throw new IllegalStateException("no image to show at " + size + ": initialize first");
      case Wire.TARGET_FRAME_DELIVERED:
        throw new IllegalStateException("the target size is chosen before the first frame");
      case Wire.TARGET_OUT_OF_RANGE:
        throw new IllegalArgumentException(
            "cannot show " + size + (width > 0 ? " of a " + width + " x " + height + " region at " + x + ", " + y : "")
                + ": only smaller sizes within the canvas, 1 pixel a side at least");
      case Wire.TARGET_REGION_OF_ANIMATION:
        throw new IllegalArgumentException("regions are for stills: an animation is scaled whole");
      case Wire.TARGET_HEIGHT_TOO_FINE:
        throw new IllegalArgumentException("cannot show " + size + ": the canvas's height and " + targetHeight
            + " reduce to a ratio of over 65535 parts (only a canvas taller than 65535 pixels can);"
            + " a height that shares a larger factor with the canvas's works");
      case Wire.TARGET_OUT_OF_MEMORY:
        throw new OutOfMemoryError("no memory for a canvas of " + size);
      default:
        throw new IllegalStateException("the native side answered " + answer + " to a target size");
    }
  }

  private native int nativeSetTarget(
      int key, int x, int y, int width, int height, int targetWidth, int targetHeight, Object info);

  /** Frees the native decoder of this object. */
  public native void release();

  /** Same as {@link #release()}. */
  @Override
  public void close() {
    release();
  }

  /**
   * Encodes an {@link Bitmap.Config#ARGB_8888} bitmap into a lossy WebP file.
   *
   * <p>Premultiplied pixels are converted to straight alpha first; the bitmap itself is not
   * changed. The file appears complete or not at all: the bytes are written beside it, into a
   * file that only this user can read until it gets the final permission bits (the old file's,
   * or those the umask gives a new one), and moved into place once all of them are on disk.
   * Nothing is reported to the caller; the outcome goes to the log. "write file" means the new
   * file is in place and its folder synced; "write file error" means the old file is kept, except
   * when only that last folder sync failed, when the new file is in place but may not survive a
   * power loss.
   *
   * <p>Only regular files are replaced: a path that leads to a folder, a FIFO, a device, a socket
   * (or a symbolic link to one, or a loop of links) gives "write file error" and is left alone. A
   * symbolic link to a regular file is written through; a dangling one is replaced by a file.
   *
   * @param bitmap the pixels, locked for the duration of the call
   * @param path the file to create or replace
   * @param quality 0 (smallest) to 100 (best); other values encode nothing
   */
  public static native void encodeRGBA(Bitmap bitmap, String path, float quality);

  /**
   * Encodes a bitmap into a WebP file.
   *
   * @param bitmap an {@code ARGB_8888} bitmap of at most 16383 pixels a side
   * @param path the file to create or replace
   * @param options how to encode
   * @throws IOException when the picture cannot be encoded or the file cannot be written
   * @deprecated use {@link StillEncoder#encode(Bitmap, String, EncodeOptions)}
   */
  @Deprecated
  public static void encode(Bitmap bitmap, String path, EncodeOptions options) throws IOException {
    StillEncoder.encode(bitmap, path, options);
  }

  /**
   * Encodes RGBA pixels into a WebP file.
   *
   * @param rgba {@code width * height * 4} bytes from its position on
   * @param width the width in pixels
   * @param height the height in pixels
   * @param path the file to create or replace
   * @param options how to encode
   * @throws IOException when the picture cannot be encoded or the file cannot be written
   * @deprecated use {@link StillEncoder#encode(ByteBuffer, int, int, String, EncodeOptions)}
   */
  @Deprecated
  public static void encode(ByteBuffer rgba, int width, int height, String path, EncodeOptions options)
      throws IOException {
    StillEncoder.encode(rgba, width, height, path, options);
  }

  /**
   * Encodes a bitmap into WebP bytes in memory.
   *
   * @param bitmap an {@code ARGB_8888} bitmap of at most 16383 pixels a side
   * @param options how to encode
   * @return the WebP file's bytes
   * @throws IOException when the picture cannot be encoded
   * @deprecated use {@link StillEncoder#encodeToBytes(Bitmap, EncodeOptions)}
   */
  @Deprecated
  public static byte[] encodeToBytes(Bitmap bitmap, EncodeOptions options) throws IOException {
    return StillEncoder.encodeToBytes(bitmap, options);
  }

  /**
   * Encodes a bitmap and writes the WebP file's bytes to {@code out}.
   *
   * @param bitmap an {@code ARGB_8888} bitmap of at most 16383 pixels a side
   * @param out where the bytes go
   * @param options how to encode
   * @throws IOException when the picture cannot be encoded, or {@code out} fails
   * @deprecated use {@link StillEncoder#encode(Bitmap, OutputStream, EncodeOptions)}
   */
  @Deprecated
  public static void encode(Bitmap bitmap, OutputStream out, EncodeOptions options) throws IOException {
    StillEncoder.encode(bitmap, out, options);
  }

  /**
   * Encodes RGBA pixels into WebP bytes in memory.
   *
   * @param rgba {@code width * height * 4} bytes from its position on
   * @param width the width in pixels
   * @param height the height in pixels
   * @param options how to encode
   * @return the WebP file's bytes
   * @throws IOException when the picture cannot be encoded
   * @deprecated use {@link StillEncoder#encodeToBytes(ByteBuffer, int, int, EncodeOptions)}
   */
  @Deprecated
  public static byte[] encodeToBytes(ByteBuffer rgba, int width, int height, EncodeOptions options)
      throws IOException {
    return StillEncoder.encodeToBytes(rgba, width, height, options);
  }

  /**
   * Encodes RGBA pixels and writes the WebP file's bytes to {@code out}.
   *
   * @param rgba {@code width * height * 4} bytes from its position on
   * @param width the width in pixels
   * @param height the height in pixels
   * @param out where the bytes go
   * @param options how to encode
   * @throws IOException when the picture cannot be encoded, or {@code out} fails
   * @deprecated use {@link StillEncoder#encode(ByteBuffer, int, int, OutputStream, EncodeOptions)}
   */
  @Deprecated
  public static void encode(ByteBuffer rgba, int width, int height, OutputStream out, EncodeOptions options)
      throws IOException {
    StillEncoder.encode(rgba, width, height, out, options);
  }

  /**
   * The pixel budget.
   *
   * @return the budget in pixels
   * @deprecated use {@link Limits#pixelBudget()}, where every process-wide limit is
   */
  @Deprecated
  public static long pixelBudget() {
    return Limits.pixelBudget();
  }

  /**
   * Changes the pixel budget.
   *
   * @param pixels the largest canvas to accept, in pixels, 0 or more
   * @throws IllegalArgumentException when {@code pixels} is negative
   * @deprecated use {@link Limits#setPixelBudget(long)}
   */
  @Deprecated
  public static void setPixelBudget(long pixels) {
    Limits.setPixelBudget(pixels);
  }

  /**
   * The native memory limit.
   *
   * @return the limit in bytes
   * @deprecated use {@link Limits#nativeMemoryLimit()}
   */
  @Deprecated
  public static long nativeMemoryLimit() {
    return Limits.nativeMemoryLimit();
  }

  /**
   * Changes the native memory limit.
   *
   * @param bytes the limit, 0 or more
   * @throws IllegalArgumentException when {@code bytes} is negative
   * @deprecated use {@link Limits#setNativeMemoryLimit(long)}
   */
  @Deprecated
  public static void setNativeMemoryLimit(long bytes) {
    Limits.setNativeMemoryLimit(bytes);
  }

  /** Number of native decoders registered now, in the whole process; for tests. */
  static native int registeredDecoders();

  /** What the registered decoders may hold at most, in bytes; for tests. */
  static native long nativeBytesHeld();

  /** Frees the decoders of objects that have become unreachable without release(). */
  static native void releaseUnreachable();

  /**
   * A new direct buffer for one frame of an image.
   *
   * @param info the image's information, as {@link #initialize} filled it
   * @return a direct buffer of {@link WebPInfo#frameBytes()} bytes
   * @throws IllegalArgumentException when the frame is too large for one buffer
   */
  public static ByteBuffer allocateFrameBuffer(WebPInfo info) {
    long bytes = info.frameBytes();
    if (bytes > Integer.MAX_VALUE) {
      throw new IllegalArgumentException("a frame of " + bytes + " bytes does not fit a ByteBuffer");
    }
    return ByteBuffer.allocateDirect((int) bytes);
  }

  /**
   * The key under which the native side keeps this object's decoder.
   *
   * @return a value of this object's own, unlike any other live instance's of this class
   */
  @Override
  public int hashCode() {
    return key;
  }

}
