package com.brackwell.tessary.play;

import com.brackwell.tessary.ImageRefusedException;
import com.brackwell.tessary.RetainedFrame;
import com.brackwell.tessary.Tessary;
import com.brackwell.tessary.WebPFrame;
import com.brackwell.tessary.WebPInfo;
import java.lang.ref.WeakReference;
import java.util.List;
import java.util.Objects;
import java.util.concurrent.CopyOnWriteArrayList;
import java.util.concurrent.Executor;
import java.util.concurrent.RejectedExecutionException;
import java.util.concurrent.atomic.AtomicBoolean;
import java.util.concurrent.atomic.AtomicInteger;

/**
 * Plays a WebP image into pictures that a view draws, at the size it is drawn at, decoding off the
 * thread that drives it. The platform's adapters (an Android {@code Drawable}, a Swing {@code
 * Icon}) supply the pictures ({@link FrameSurfaces}) and the view ({@link PlayerHost}); a test
 * supplies its own clock.
 *
 * <p>Timing: frame {@code i} shows from the end of frame {@code i - 1} until its own end, pass after
 * pass, for as many passes as the image's loop count (or {@link #setPasses}) allows; durations of
 * 10 ms or less show as 100 ms, as browsers show them, unless {@link Builder#browserTiming} says
 * otherwise. A player that falls behind (a stalled UI, a view shown again) shows the frame due now,
 * seeking to it, rather than the frames it missed. No frame shows before its time.
 *
 * <p>Threads: every method but the builder's runs on the thread that drives the player (the UI
 * thread), as do the host's and listeners' calls. That thread only swaps two pictures and asks for
 * repaints: frames are decoded by the executor's threads, the next one while the current one shows,
 * one at a time per player. Ownership: the picture shown belongs to the view until the next {@link
 * PlayerHost#show}; the other belongs to the decoding thread while it decodes. A player that is not
 * visible ({@link #setVisible}) decodes nothing, and its clock goes on.
 *
 * <p>Memory: the encoded bytes (the caller's array, not copied), one decoder at the size shown
 * (canvas, frame table, libwebp's state) and two pictures of that size.
 *
 * <p>A file still downloading ({@link #builder(ArrivingImage, FrameSurfaces, PlayerHost)}) plays
 * what has come: its first frame shows once its bytes are in, and at the last frame that has come
 * the player waits, its play time held there, so that the wait counts as no lateness; it goes on
 * when more frames come, and loops once the file is whole.
 *
 * @param <S> the picture type
 */
public final class AnimationPlayer<S> implements AutoCloseable {
  /** Building a player: the image, its pictures and view, and how it plays. */
  public static final class Builder<S> {
    private final byte[] image;
    private ArrivingImage arriving;
    private final FrameSurfaces<S> surfaces;
    private final PlayerHost<S> host;
    private Executor executor;
    private PlayerClock clock = PlayerClock.SYSTEM;
    private PlayerBudget budget = PlayerBudget.shared();
    private boolean browserTiming = true;

    Builder(byte[] image, FrameSurfaces<S> surfaces, PlayerHost<S> host) {
      this.image = image;
      this.surfaces = Objects.requireNonNull(surfaces, "surfaces");
      this.host = Objects.requireNonNull(host, "host");
    }

    /**
     * The threads that decode; {@link PlayerThreads#shared()} by default.
     *
     * @param executor runs each decoding task once, on any thread
     * @return this builder
     */
    public Builder<S> executor(Executor executor) {
      this.executor = Objects.requireNonNull(executor, "executor");
      return this;
    }

    /**
     * The clock; the system's monotonic clock by default.
     *
     * @param clock where the player reads the time
     * @return this builder
     */
    public Builder<S> clock(PlayerClock clock) {
      this.clock = Objects.requireNonNull(clock, "clock");
      return this;
    }

    /**
     * The budget of pixel memory the player shares with others; {@link PlayerBudget#shared()} by
     * default.
     *
     * @param budget the budget
     * @return this builder
     */
    public Builder<S> budget(PlayerBudget budget) {
      this.budget = Objects.requireNonNull(budget, "budget");
      return this;
    }

    /**
     * Whether durations of 10 ms or less show as 100 ms, as every browser shows them (the
     * default), or as the file says.
     *
     * @param asBrowsers true for the browsers' rule
     * @return this builder
     */
    public Builder<S> browserTiming(boolean asBrowsers) {
      this.browserTiming = asBrowsers;
      return this;
    }

    /**
     * A player of the image, not yet playing: its first frame is decoded and shown at the first
     * {@link AnimationPlayer#update()} or {@link AnimationPlayer#start()}.
     *
     * @return the player
     * @throws ImageRefusedException when the bytes are not an image that Tessary decodes
     */
    public AnimationPlayer<S> build() throws ImageRefusedException {
      return new AnimationPlayer<>(this);
    }
  }

  /** One picture and its destination. */
  private static final class Slot<S> {
    final S surface;
    final RetainedFrame destination;
    final int width;
    final int height;

    Slot(FrameSurfaces<S> surfaces, int width, int height) {
      this.surface = surfaces.create(width, height);
      this.destination = surfaces.destinationOf(surface);
      this.width = width;
      this.height = height;
    }
  }

  private static final long NANOS_PER_MS = 1_000_000;

  private enum Back {
    IDLE,
    DECODING,
    READY
  }

  private final byte[] image;
  private final ArrivingImage arriving;
  private final Runnable arrival;
  private final FrameSurfaces<S> surfaces;
  private final PlayerHost<S> host;
  private final Executor executor;
  private final PlayerClock clock;
  private final PlayerBudget budget;
  // The player's entry in the budget, which holds the player only weakly.
  private final Object budgetKey = new Object();
  private final boolean browserTiming;
  // Set at build, or for an arriving file as its frames come.
  private Schedule schedule;
  private boolean animated;
  private int canvasWidth;
  private int canvasHeight;
  private int fileLoopCount;
  // Every frame of the file has come: false while an arriving file awaits
  // bytes. Until its first frame has, an arriving file has no schedule.
  private boolean complete = true;
  private boolean framesCame = true;
  // An arriving file that failed after some frames came: reported once they
  // have played.
  private Throwable failureAhead;
  private final List<PlayerListener> listeners = new CopyOnWriteArrayList<>();

  // The driving thread's state. Play time is anchorPlayMs at clock time
  // anchorNanos, and runs at `speed` while playing and not paused.
  private long anchorNanos;
  private long anchorPlayMs;
  private double speed = 1;
  private boolean playing;
  private boolean paused;
  private boolean restartOnStart;
  private int passesOverride = -1;
  private boolean visible = true;
  private boolean closed;
  private Throwable failure;
  private int width;
  private int height;
  // Size changes make earlier decodes stale.
  private int generation;
  private Slot<S> front;
  private long frontFrame = -1;
  private Slot<S> back;
  private Back backState = Back.IDLE;
  // The decode behind a DECODING back picture.
  private Decode inFlight;
  private long backFrame;
  // The back frame was due when its decoding began: shown even if late, so
  // that a player whose decoding cannot keep up still moves on.
  private boolean backWasDue;
  // The back picture holds a frame that was never shown, so what its next
  // frame changes says nothing of what the view shows.
  private boolean wholeNext;
  // The budget took the pictures back while a frame was being decoded: the
  // picture that comes back goes too.
  private boolean givenBack;

  // The decoding side, one task at a time per player.
  private final Object decoding = new Object();
  private Tessary decoder;
  private int decoderWidth;
  private int decoderHeight;
  private long decoderNext;
  private boolean decoderClosed;
  // The bytes of an arriving file that the decoder has had, and whether a
  // feed is asked for and not yet begun: pieces that come faster than they
  // are fed share one.
  private int decoderFed;
  private final AtomicBoolean feedAsked = new AtomicBoolean();
  // Why an arriving file's decoder stopped taking bytes: the file was cut
  // short or turned out bad. Every feed after reports it again.
  private ImageRefusedException feedRefusal;

  private AnimationPlayer(Builder<S> builder) throws ImageRefusedException {
    image = builder.image;
    arriving = builder.arriving;
    surfaces = builder.surfaces;
    host = builder.host;
    executor = builder.executor != null ? builder.executor : PlayerThreads.shared();
    clock = builder.clock;
    budget = builder.budget;
    browserTiming = builder.browserTiming;
    anchorNanos = clock.nanoTime();
    if (arriving != null) {
      // Nothing is known until bytes come: sizes, frames and loop count
      // follow each arrival.
      complete = false;
      framesCame = false;
      arrival = new Arrival(this);
      arriving.onArrival(arrival);
      arrival.run();
      return;
    }
    arrival = null;
    // Opened here so that a refused image is the caller's exception; the
    // decoder is then the decoding threads' alone.
    decoder = Tessary.open(image);
    WebPInfo info = decoder.info();
    canvasWidth = info.canvasWidth;
    canvasHeight = info.canvasHeight;
    fileLoopCount = info.loopCount;
    decoderWidth = canvasWidth;
    decoderHeight = canvasHeight;
    schedule = Schedule.of(decoder.frameTable(), builder.browserTiming);
    animated = schedule.frameCount() > 1 && schedule.passMs() > 0;
    width = canvasWidth;
    height = canvasHeight;
  }

  /** Feeds the player on each arrival; holds it weakly, as the image may outlive it. */
  private static final class Arrival implements Runnable {
    private final WeakReference<AnimationPlayer<?>> player;

    Arrival(AnimationPlayer<?> player) {
      this.player = new WeakReference<AnimationPlayer<?>>(player);
    }

    @Override
    public void run() {
      AnimationPlayer<?> fed = player.get();
      if (fed != null) fed.bytesCame();
    }
  }

  /** On any thread: new bytes go to the decoder on a decoding thread, what they hold to the view. */
  private void bytesCame() {
    if (!feedAsked.compareAndSet(false, true)) return;
    Runnable feed =
        new Runnable() {
          @Override
          public void run() {
            feed();
          }
        };
    try {
      executor.execute(feed);
    } catch (RejectedExecutionException shutDown) {
      // A player whose threads are gone plays nothing more.
      feedAsked.set(false);
    }
  }

  /** On a decoding thread: the decoder takes what has come; the driving thread hears what it holds. */
  private void feed() {
    // Bytes that come from here on ask for a feed of their own.
    feedAsked.set(false);
    final List<WebPFrame> table;
    final WebPInfo info;
    final boolean awaiting;
    Throwable failed = null;
    synchronized (decoding) {
      if (decoderClosed) return;
      List<WebPFrame> frames = null;
      WebPInfo known = null;
      boolean more = false;
      try {
        if (decoder == null) {
          decoder = openDecoder();
          topUp();
          // At the canvas's size: no size can be asked for before it is known.
          WebPInfo opened = decoder.info();
          decoderWidth = opened.canvasWidth;
          decoderHeight = opened.canvasHeight;
          decoderNext = 0;
        }
        topUp();
        frames = decoder.frameTable();
        known = decoder.info();
        more = decoder.awaitingBytes();
        failed = feedRefusal;
      } catch (ImageRefusedException | RuntimeException e) {
        failed = e;
        if (decoder != null) frames = decoder.frameTable();
      }
      table = frames;
      info = known;
      awaiting = more;
    }
    final Throwable failure = failed;
    host.post(
        new Runnable() {
          @Override
          public void run() {
            arrived(table, info, awaiting, failure);
          }
        });
  }

  /** On the driving thread: the frames come so far, and whether more may come. */
  private void arrived(List<WebPFrame> table, WebPInfo info, boolean awaiting, Throwable failed) {
    if (closed || failure != null) return;
    // The wait at the frontier ends now, by the schedule it began under.
    holdAtFrontier(clock.nanoTime());
    if (failed != null && (table == null || table.isEmpty())) {
      fail(failed);
      return;
    }
    if (canvasWidth == 0 && info != null && info.canvasWidth > 0) {
      // The decoder is at the canvas's size until a size can be asked for.
      canvasWidth = info.canvasWidth;
      canvasHeight = info.canvasHeight;
      width = canvasWidth;
      height = canvasHeight;
      fileLoopCount = info.loopCount;
    }
    if (table != null && !table.isEmpty() && (!framesCame || table.size() >= schedule.frameCount())) {
      if (!framesCame) {
        // Play begins with the first frame, not with the wait for it.
        anchorPlayMs = 0;
        anchorNanos = clock.nanoTime();
      }
      schedule = Schedule.of(table, browserTiming);
      framesCame = true;
    }
    if (!framesCame) return;
    animated = schedule.frameCount() > 1 && schedule.passMs() > 0;
    // A file that turned bad plays the frames it gave, then fails.
    complete = !awaiting && failed == null;
    if (failed != null) failureAhead = failed;
    update();
  }

  /**
   * At the last frame that has come of a file still arriving, play time waits: it stays at the
   * start of the frame that has not come, so that the frame starts when it comes, not late.
   */
  private void holdAtFrontier(long now) {
    if (framesCame && !complete && isRunning() && playTime(now) >= schedule.passMs()) {
      anchorPlayMs = schedule.passMs();
      anchorNanos = now;
      // No more frames come: the last one has had its time.
      if (failureAhead != null) fail(failureAhead);
    }
  }

  /** A new decoder of the image, on a decoding thread, holding {@code decoding}. */
  private Tessary openDecoder() throws ImageRefusedException {
    if (arriving == null) return Tessary.open(image);
    decoderFed = 0;
    return Tessary.openArriving();
  }

  /**
   * Gives an arriving file's decoder what has come since it was last fed, holding {@code
   * decoding}; a refusal is kept in {@code feedRefusal}, and the frames before it stay.
   */
  private void topUp() {
    if (arriving == null) return;
    ArrivingImage.Snapshot got = arriving.snapshot();
    try {
      if (got.length > decoderFed && decoder.awaitingBytes()) {
        decoder.append(got.bytes, decoderFed, got.length - decoderFed);
      }
      if (got.finished && decoder.awaitingBytes()) decoder.finish();
    } catch (ImageRefusedException refused) {
      feedRefusal = refused;
    }
    decoderFed = got.length;
  }

  /**
   * A builder for a player of {@code image}.
   *
   * @param image the encoded WebP image, kept (not copied) while the player lives
   * @param surfaces the pictures it decodes into
   * @param host the view that shows them
   * @param <S> the picture type
   * @return the builder
   * @throws NullPointerException when an argument is null
   */
  public static <S> Builder<S> builder(byte[] image, FrameSurfaces<S> surfaces, PlayerHost<S> host) {
    return new Builder<>(Objects.requireNonNull(image, "image"), surfaces, host);
  }

  /**
   * A builder for a player of a file that is still arriving: it plays the frames that have come,
   * and waits at the last of them until more come. Its sizes and frame count are 0 until its first
   * frame has come.
   *
   * @param image the file's bytes as they come
   * @param surfaces the pictures it decodes into
   * @param host the view that shows them
   * @param <S> the picture type
   * @return the builder
   * @throws NullPointerException when an argument is null
   */
  public static <S> Builder<S> builder(ArrivingImage image, FrameSurfaces<S> surfaces, PlayerHost<S> host) {
    Builder<S> builder = new Builder<>(null, surfaces, host);
    builder.arriving = Objects.requireNonNull(image, "image");
    return builder;
  }

  /**
   * The image's canvas width, its intrinsic width.
   *
   * @return pixels
   */
  public int canvasWidth() {
    return canvasWidth;
  }

  /**
   * The image's canvas height, its intrinsic height.
   *
   * @return pixels
   */
  public int canvasHeight() {
    return canvasHeight;
  }

  /**
   * The width frames are shown at: the canvas's, or the one {@link #setSize} asked for.
   *
   * @return pixels
   */
  public int width() {
    return width;
  }

  /**
   * The height frames are shown at: the canvas's, or the one {@link #setSize} asked for.
   *
   * @return pixels
   */
  public int height() {
    return height;
  }

  /**
   * The frames of one pass.
   *
   * @return 1 for a still
   */
  public int frameCount() {
    return framesCame ? schedule.frameCount() : 0;
  }

  /**
   * Whether the image has more than one frame to play.
   *
   * @return false for a still
   */
  public boolean isAnimated() {
    return animated;
  }

  /**
   * Adds a listener, told on the driving thread.
   *
   * @param listener the listener
   */
  public void addListener(PlayerListener listener) {
    listeners.add(Objects.requireNonNull(listener, "listener"));
  }

  /**
   * Removes a listener added before.
   *
   * @param listener the listener
   */
  public void removeListener(PlayerListener listener) {
    listeners.remove(listener);
  }

  /**
   * Starts play: from the start after {@link #stop()}, the end, or before the first start; does
   * nothing while playing. A paused player resumes.
   */
  public void start() {
    if (closed) return;
    if (playing) {
      resume();
      return;
    }
    long now = clock.nanoTime();
    if (restartOnStart || isAtEnd(now)) {
      anchorPlayMs = 0;
    } else {
      anchorPlayMs = playTime(now);
    }
    anchorNanos = now;
    playing = true;
    paused = false;
    restartOnStart = false;
    for (PlayerListener listener : listeners) listener.started();
    update();
  }

  /** Stops play; the frame shown stays, and the next {@link #start()} plays from the start. */
  public void stop() {
    if (!playing) return;
    freeze();
    playing = false;
    paused = false;
    restartOnStart = true;
  }

  /** Pauses play; {@link #resume()} goes on from the same point, the schedule shifted by the pause. */
  public void pause() {
    if (!playing || paused) return;
    freeze();
    paused = true;
  }

  /** Resumes after {@link #pause()}. */
  public void resume() {
    if (!playing || !paused) return;
    anchorNanos = clock.nanoTime();
    paused = false;
    update();
  }

  /**
   * Whether the player is playing and not paused.
   *
   * @return true while frames follow each other
   */
  public boolean isRunning() {
    return playing && !paused;
  }

  /**
   * Goes to a time of the play, counted from the start of the first pass; playing or not, the frame
   * of that time shows next.
   *
   * @param playMs milliseconds, 0 or more
   * @throws IllegalArgumentException when {@code playMs} is negative
   */
  public void seekToTime(long playMs) {
    if (playMs < 0) throw new IllegalArgumentException("a play time is 0 or more: " + playMs);
    anchorPlayMs = playMs;
    anchorNanos = clock.nanoTime();
    restartOnStart = false;
    update();
  }

  /**
   * Goes to the start of frame {@code index} of the pass now playing.
   *
   * @param index the frame's index in its pass
   * @throws IllegalArgumentException when there is no such frame
   */
  public void seekToFrame(int index) {
    if (index < 0 || index >= frameCount()) {
      throw new IllegalArgumentException("frame " + index + " of " + frameCount());
    }
    long pass = animated ? schedule.passOf(dueFrame(clock.nanoTime())) : 0;
    seekToTime(schedule.startOf(pass * schedule.frameCount() + index));
  }

  /**
   * How many passes to play: 0 for ever, -1 for the image's loop count (the default).
   *
   * @param passes the passes, 0 or -1
   * @throws IllegalArgumentException when {@code passes} is under -1
   */
  public void setPasses(int passes) {
    if (passes < -1) throw new IllegalArgumentException("passes are -1, 0 or more: " + passes);
    passesOverride = passes;
    update();
  }

  /**
   * The passes played: the override, or the image's loop count (0: for ever).
   *
   * @return passes
   */
  public int passes() {
    return passesOverride >= 0 ? passesOverride : fileLoopCount;
  }

  /**
   * How fast play goes: 2 twice as fast, 0.5 half.
   *
   * @param speed a factor over 0
   * @throws IllegalArgumentException when {@code speed} is not over 0 and finite
   */
  public void setSpeed(double speed) {
    if (!(speed > 0) || Double.isInfinite(speed)) throw new IllegalArgumentException("speed: " + speed);
    freeze();
    this.speed = speed;
    update();
  }

  /**
   * Whether the view that shows the player can be seen. An invisible player decodes nothing and
   * asks for no repaint; shown again, it shows the frame due then.
   *
   * @param visible whether it can be seen
   */
  public void setVisible(boolean visible) {
    if (this.visible == visible) return;
    this.visible = visible;
    if (visible) update();
  }

  /**
   * The size the player is drawn at: frames are decoded at that size (a target size, no larger
   * than the canvas). From the next frame on; the one shown stays until then.
   *
   * @param width pixels, 1 to the canvas width
   * @param height pixels, 1 to the canvas height
   * @throws IllegalArgumentException when the size is outside the canvas's
   */
  public void setSize(int width, int height) {
    if (width < 1 || height < 1 || width > canvasWidth || height > canvasHeight) {
      throw new IllegalArgumentException(
          "a size of " + width + " x " + height + " within the canvas of " + canvasWidth + " x " + canvasHeight);
    }
    if (width == this.width && height == this.height) return;
    this.width = width;
    this.height = height;
    generation++;
    if (backState == Back.READY) discardBack();
    update();
  }

  /**
   * The failure that stopped the player: the decoder refused the size, or ran out of memory.
   *
   * @return the exception or error, or null while the player works
   */
  public Throwable failure() {
    return failure;
  }

  /**
   * Brings the view up to date: shows the frame due if it is decoded, starts decoding the next one
   * and asks the host for the next update. The host calls it when {@link PlayerHost#wakeAt} comes
   * due; the player calls it itself after every change and decode.
   */
  public void update() {
    if (closed || failure != null || !visible || !framesCame) return;
    long now = clock.nanoTime();
    holdAtFrontier(now);
    if (failure != null) return;
    long due = dueFrame(now);
    if (backState == Back.DECODING) {
      // The next frame, decoded ahead, is collected at its time; any other
      // (due already, late, or at a size no longer shown) is handed back the
      // moment it is decoded.
      boolean ahead = backFrame > due && backFrame == wanted(due) && inFlight.generation == generation;
      if (inFlight.isDone() || !ahead && !inFlight.watch()) collect(inFlight);
    }
    if (backState == Back.READY) {
      boolean late = backFrame < due && backWasDue && backFrame != frontFrame;
      if (backFrame == due && (backFrame != frontFrame || !frontIsCurrent()) || late) {
        showBack();
      } else if (backFrame != wanted(due)) {
        discardBack();
      }
    }
    if (playing && frontFrame == due && isAtEnd(now)) {
      playing = false;
      restartOnStart = true;
      for (PlayerListener listener : listeners) listener.ended();
    }
    long want = wanted(due);
    if (backState == Back.IDLE && want >= 0) decode(want, want == due);
    if (isRunning() && frontFrame == due && want == due + 1) {
      host.wakeAt(clockTimeOf(schedule.startOf(want)));
    } else if (isRunning() && frontFrame == due && failureAhead != null) {
      // The failure is told when the last frame that came has had its time.
      host.wakeAt(clockTimeOf(schedule.passMs()));
    }
  }

  /** Stops the player for good: decoding ends, and the decoder is released on a decoding thread. */
  @Override
  public void close() {
    if (closed) return;
    closed = true;
    if (arriving != null) arriving.forget(arrival);
    playing = false;
    budget.released(budgetKey);
    releaseDecoder(true);
  }

  /**
   * Closes the decoder on a decoding thread, after any decode in flight, so that the driving thread
   * never waits for one; for good, or until a frame is wanted again.
   */
  private void releaseDecoder(final boolean forGood) {
    Runnable release =
        new Runnable() {
          @Override
          public void run() {
            synchronized (decoding) {
              if (forGood) decoderClosed = true;
              if (decoder != null) decoder.close();
              decoder = null;
            }
          }
        };
    try {
      executor.execute(release);
    } catch (RejectedExecutionException shutDown) {
      release.run();
    }
  }

  private void freeze() {
    long now = clock.nanoTime();
    anchorPlayMs = playTime(now);
    anchorNanos = now;
  }

  private long playTime(long now) {
    if (!isRunning()) return anchorPlayMs;
    // The clock never goes back: now is at or after the anchor.
    if (speed == 1) return anchorPlayMs + (now - anchorNanos) / NANOS_PER_MS;
    return anchorPlayMs + (long) Math.floor((now - anchorNanos) / (double) NANOS_PER_MS * speed);
  }

  private long clockTimeOf(long playMs) {
    if (speed == 1) return anchorNanos + (playMs - anchorPlayMs) * NANOS_PER_MS;
    // A microsecond late rather than a rounding early.
    return anchorNanos + (long) Math.ceil((playMs - anchorPlayMs) * (double) NANOS_PER_MS / speed) + 1_000;
  }

  private long dueFrame(long now) {
    if (!animated) return 0;
    // Until the file is whole, the last frame that has come stays due.
    long playMs = complete ? playTime(now) : Math.min(playTime(now), schedule.passMs() - 1);
    return schedule.frameAt(playMs, passes());
  }

  private boolean isAtEnd(long now) {
    return complete && animated && schedule.isLast(dueFrame(now), passes());
  }

  /** The frame to decode next: the one due if it is not shown, else the one after while playing. */
  private long wanted(long due) {
    if (frontFrame != due || !frontIsCurrent()) return due;
    // Past the last frame that has come there is nothing to decode yet.
    if (!complete && due + 1 >= schedule.frameCount()) return -1;
    if (animated && playing && !schedule.isLast(due, passes())) return due + 1;
    return -1;
  }

  /** Whether the picture shown has the size asked for. */
  private boolean frontIsCurrent() {
    return front != null && front.width == width && front.height == height;
  }

  private void showBack() {
    Slot<S> shown = back;
    back = front;
    front = shown;
    long previous = frontFrame;
    frontFrame = backFrame;
    backState = Back.IDLE;
    RetainedFrame changed = shown.destination;
    if (wholeNext || previous < 0 || back == null || back.width != shown.width || back.height != shown.height) {
      host.show(shown.surface, 0, 0, shown.width, shown.height);
    } else if (changed.hasChanged()) {
      host.show(shown.surface, changed.changedX(), changed.changedY(), changed.changedWidth(), changed.changedHeight());
    } else {
      host.show(shown.surface, 0, 0, 0, 0);
    }
    wholeNext = false;
    if (previous >= 0 && schedule.passOf(frontFrame) > schedule.passOf(previous)) {
      for (PlayerListener listener : listeners) listener.passEnded(schedule.passOf(previous));
    }
    for (PlayerListener listener : listeners) {
      listener.frameShown(schedule.indexOf(frontFrame), schedule.passOf(frontFrame));
    }
    budget.shown(budgetKey, this, 3L * shown.width * shown.height * 4);
  }

  /** From the budget, on any thread: give the decoder and pictures back on the driving thread. */
  void giveBack() {
    host.post(
        new Runnable() {
          @Override
          public void run() {
            releaseHeld();
          }
        });
  }

  private void releaseHeld() {
    if (closed) return;
    front = null;
    frontFrame = -1;
    wholeNext = true;
    if (backState == Back.DECODING) {
      givenBack = true;
      // Its picture goes as soon as it is decoded, not when next shown.
      if (!inFlight.watch()) collect(inFlight);
    } else {
      back = null;
      backState = Back.IDLE;
    }
    releaseDecoder(false);
  }

  private void discardBack() {
    backState = Back.IDLE;
    wholeNext = true;
  }

  private void decode(long frame, boolean due) {
    backState = Back.DECODING;
    backFrame = frame;
    backWasDue = due;
    Slot<S> into = back;
    back = null;
    Decode task = new Decode(generation, frame, schedule.indexOf(frame), width, height,
        width == canvasWidth && height == canvasHeight, into);
    // A frame due now is shown the moment it is decoded.
    if (due) task.watch();
    inFlight = task;
    try {
      executor.execute(task);
    } catch (RejectedExecutionException shutDown) {
      inFlight = null;
      backState = Back.IDLE;
      back = into;
      fail(shutDown);
    }
  }

  /**
   * On a decoding thread, holding {@code decoding}; what the driving thread's state says (the
   * frame's index, whether the size is the canvas's) comes in the task.
   */
  private void decodeInto(Decode task) throws ImageRefusedException {
    Slot<S> slot = task.slot;
    long frame = task.frame;
    if (decoder == null || decoderWidth != task.width || decoderHeight != task.height) {
      if (decoder != null) decoder.close();
      decoder = openDecoder();
      topUp();
      if (!task.atCanvas) decoder.setTargetSize(task.width, task.height, null);
      decoderWidth = task.width;
      decoderHeight = task.height;
      decoderNext = 0;
    }
    topUp();
    int index = task.index;
    if (frame != decoderNext) decoder.seekToFrame(index);
    if (decoder.nextFrameInto(slot.destination) < 0) {
      // The decoder played the passes its file asks for; the player counts its own.
      decoder.seekToFrame(index);
      decoder.nextFrameInto(slot.destination);
    }
    decoderNext = frame + 1;
  }

  /** Back on the driving thread with a decoded frame that it is waiting for, or a failure. */
  private void decoded(Decode task) {
    if (task != inFlight) return;
    collect(task);
    if (!closed && failure == null) update();
  }

  /** Takes a finished decode's picture on the driving thread. */
  private void collect(Decode task) {
    inFlight = null;
    back = task.slot;
    backState = Back.IDLE;
    if (closed) return;
    if (givenBack) {
      givenBack = false;
      back = null;
      return;
    }
    if (task.failed != null) {
      wholeNext = true;
      fail(task.failed);
      return;
    }
    if (!task.ready || task.generation != generation) {
      wholeNext = true;
    } else {
      backState = Back.READY;
      backFrame = task.frame;
    }
  }

  /**
   * One frame decoded into the back picture on a decoding thread. The driving thread reads what it
   * left once {@link #isDone()} says so; it is told with a posted task only when it waits for the
   * frame ({@link #watch()}) or the decode failed, so that a frame decoded ahead of its time costs
   * the driving thread no task of its own.
   */
  private final class Decode implements Runnable {
    private static final int RUNNING = 0;
    private static final int WATCHED = 1;
    private static final int DONE = 2;

    final AtomicInteger state = new AtomicInteger(RUNNING);
    final int generation;
    final long frame;
    final int index;
    final int width;
    final int height;
    final boolean atCanvas;
    Slot<S> slot;
    Throwable failed;
    boolean ready;

    Decode(int generation, long frame, int index, int width, int height, boolean atCanvas, Slot<S> slot) {
      this.generation = generation;
      this.frame = frame;
      this.index = index;
      this.width = width;
      this.height = height;
      this.atCanvas = atCanvas;
      this.slot = slot;
    }

    @Override
    public void run() {
      try {
        synchronized (decoding) {
          if (!decoderClosed) {
            if (slot == null || slot.width != width || slot.height != height) {
              slot = new Slot<>(surfaces, width, height);
            }
            decodeInto(this);
            ready = true;
          }
        }
      } catch (ImageRefusedException | RuntimeException | OutOfMemoryError e) {
        failed = e;
      }
      if (state.getAndSet(DONE) == WATCHED || failed != null) {
        host.post(
            new Runnable() {
              @Override
              public void run() {
                decoded(Decode.this);
              }
            });
      }
    }

    boolean isDone() {
      return state.get() == DONE;
    }

    /** Asks to be told when the frame is decoded; false when it is decoded already. */
    boolean watch() {
      return state.compareAndSet(RUNNING, WATCHED) || state.get() == WATCHED;
    }
  }

  private void fail(Throwable failed) {
    failure = failed;
    playing = false;
    for (PlayerListener listener : listeners) listener.failed(failed);
  }
}
