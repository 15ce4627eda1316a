package com.brackwell.tessary;

import android.graphics.Bitmap;
import java.lang.ref.PhantomReference;
import java.lang.ref.Reference;
import java.lang.ref.ReferenceQueue;
import java.nio.ByteBuffer;
import java.util.Set;
import java.util.concurrent.ConcurrentHashMap;
import java.util.concurrent.atomic.AtomicInteger;

/**
 * Decodes a still or animated WebP image frame by frame into a direct {@link ByteBuffer}, and
 * encodes RGBA bitmaps to lossy WebP files ({@link #encodeRGBA}), through libwebp in the native
 * library {@code libtessary.so}.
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
 * <p>Frames are RGBA, 8 bits per channel, not premultiplied, rows top to bottom without gaps:
 * {@code canvasWidth * canvasHeight * 4} bytes. An animation is composed on its canvas and played
 * as many times as its loop count asks (0: for ever); a still image has one frame. On Android,
 * {@link #nextFrameToBitmap} writes frames straight into a {@code Bitmap} instead, premultiplied
 * as Android draws them.
 *
 * <p>The contract a caller keeps:
 *
 * <ul>
 *   <li>Lifecycle: {@code initialize} once, then any sequence of {@code hasNextFrame} and {@code
 *       nextFrame}, then {@code release} (or {@code close}). Calls before {@code initialize} or
 *       after {@code release} do nothing; a second {@code initialize} replaces the image.
 *   <li>The native side finds an object's decoder by the object's {@link #hashCode()}. It must
 *       stay the same from {@code initialize} to {@code release}, and objects holding decoders at
 *       the same time must have different values. This class gives every instance its own value;
 *       a subclass that overrides {@code hashCode} takes this duty over.
 *   <li>Threads: different objects may be used from different threads at the same time, freely
 *       (an image loader's pool with one object per image is the intended use). The calls on one
 *       object must be serialised by the caller: two calls on the same object at once are not
 *       supported, and may crash the process, for example when one releases the decoder that
 *       the other is using. {@link #encodeRGBA} may run on any thread at any time.
 *   <li>An object dropped without {@code release()} has its native decoder freed some time after
 *       the garbage collector finds it unreachable; {@code release()} (or try-with-resources)
 *       stays the prompt way.
 *   <li>Failures are not reported as exceptions: an image that cannot be parsed gives zero
 *       information and no frames; a frame that cannot be decoded leaves the buffer untouched.
 *       Diagnostics go to the Android log (stderr on a desktop).
 *   <li>Hostile input: an image whose canvas has more pixels than the {@linkplain
 *       #setPixelBudget pixel budget} is refused like bytes that cannot be parsed, before any
 *       memory is spent on it.
 * </ul>
 */
public class Tessary implements AutoCloseable {
  static {
    NativeLibrary.load();
  }

  private static final AtomicInteger nextKey = new AtomicInteger(1);

  private final int key = nextKey.getAndIncrement();

  /** A new object without an image; {@link #initialize} hands one over. */
  public Tessary() {
    DroppedObjects.watch(this);
  }

  /** Writes the versions of libwebp's mux, demux and decoder libraries to the log. */
  public static native void checkWebPVersion();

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
   * written.
   *
   * @param buffer a direct buffer of {@code info.frameBytes()} bytes; a smaller one receives only
   *     what fits, and a buffer that is not direct, or is read-only, receives nothing while the
   *     frame still counts as delivered
   * @param info as for {@link #initialize}
   */
  public native void nextFrame(ByteBuffer buffer, Object info);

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
   * changed. The file appears complete or not at all: the bytes are written beside it and moved
   * into place once all of them are on disk. Nothing is reported to the caller; the outcome goes
   * to the log, and the file is there exactly when the log says "write file".
   *
   * @param bitmap the pixels, locked for the duration of the call
   * @param path the file to create or replace
   * @param quality 0 (smallest) to 100 (best); other values encode nothing
   */
  public static native void encodeRGBA(Bitmap bitmap, String path, float quality);

  /**
   * The pixel budget: the largest canvas, in pixels, that {@link #initialize} accepts. Larger
   * images give all-zero information and no frames, and an error record in the log. The default,
   * 2<sup>26</sup> pixels (a 256 MiB frame), admits every phone camera photo.
   *
   * @return the budget in pixels
   */
  public static native long pixelBudget();

  /**
   * Changes the {@linkplain #pixelBudget() pixel budget} for every object of the process; objects
   * that hold an image already keep it.
   *
   * @param pixels the largest canvas to accept, in pixels, 0 or more
   * @throws IllegalArgumentException when {@code pixels} is negative
   */
  public static void setPixelBudget(long pixels) {
    if (pixels < 0) throw new IllegalArgumentException("a pixel budget cannot be negative: " + pixels);
    storePixelBudget(pixels);
  }

  private static native void storePixelBudget(long pixels);

  /** Number of native decoders registered now, in the whole process; for tests. */
  static native int registeredDecoders();

  /** Frees the decoders of objects that have become unreachable without release(). */
  private static native void releaseUnreachable();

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
   * @return a value of this object's own, unlike any other live object's
   */
  @Override
  public int hashCode() {
    return key;
  }

  /**
   * Frees the native decoders of objects dropped without {@code release()}. Each object is watched
   * by a phantom reference, which works on every Android level and desktop JVM alike (Android
   * lacks {@code java.lang.ref.Cleaner} before API 33). The native side finds the orphaned
   * decoders by weak references to their owners, so nothing here calls the object's {@code
   * hashCode()} or brings it back to life.
   */
  private static final class DroppedObjects {
    private static final ReferenceQueue<Tessary> queue = new ReferenceQueue<>();
    // Keeps the phantom references themselves reachable until they are enqueued.
    private static final Set<Reference<Tessary>> watched = ConcurrentHashMap.newKeySet();

    static {
      Thread reaper = new Thread(DroppedObjects::reap, "tessary-reaper");
      reaper.setDaemon(true);
      reaper.start();
    }

    static void watch(Tessary object) {
      watched.add(new PhantomReference<>(object, queue));
    }

    private static void reap() {
      while (true) {
        try {
          Reference<? extends Tessary> dropped = queue.remove();
          do {
            watched.remove(dropped);
            dropped = queue.poll();
          } while (dropped != null);
          releaseUnreachable();
        } catch (InterruptedException e) {
          // Nobody but the VM owns this thread; carry on watching.
        }
      }
    }
  }
}
