package com.brackwell.tessary.play;

import java.lang.ref.WeakReference;
import java.util.ArrayList;
import java.util.Iterator;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

/**
 * The pixel memory that players may hold together: each player that shows a frame holds a canvas
 * and two pictures of the size it shows ({@code 3 * width * height * 4} bytes). When a player's
 * frame would pass the budget, the players that showed a frame least recently give back their
 * decoders and pictures; each takes them again when it is next brought up to date while visible,
 * decoding the frame due from the nearest key frame. A chat list of stickers thus holds what the
 * budget allows, however long it grows.
 *
 * <p>Threads: any; the players give back on their own threads.
 */
public final class PlayerBudget {
  /** The shared budget's bytes unless set: 64 MiB. */
  public static final long DEFAULT_BYTES = 64L << 20;

  private static final PlayerBudget SHARED = new PlayerBudget(DEFAULT_BYTES);

  /** What one player holds; the player itself may be dropped without a close. */
  private static final class Holding {
    final WeakReference<AnimationPlayer<?>> player;
    long bytes;

    Holding(AnimationPlayer<?> player) {
      this.player = new WeakReference<AnimationPlayer<?>>(player);
    }
  }

  private long limit;
  private long held;
  // By each player's own key, least recently shown first. The players are
  // held weakly: one dropped without a close is collected, and its bytes
  // leave the count when they are the oldest and the budget is passed.
  private final Map<Object, Holding> players = new LinkedHashMap<>(16, 0.75f, true);

  /**
   * A budget of its own, for players built with it.
   *
   * @param bytes the bytes players may hold together, 1 or more
   * @throws IllegalArgumentException when {@code bytes} is under 1
   */
  public PlayerBudget(long bytes) {
    setBytes(bytes);
  }

  /**
   * The budget players use unless built with another.
   *
   * @return the process-wide budget
   */
  public static PlayerBudget shared() {
    return SHARED;
  }

  /**
   * Sets the bytes players may hold together, from their next frame on.
   *
   * @param bytes 1 or more
   * @throws IllegalArgumentException when {@code bytes} is under 1
   */
  public synchronized void setBytes(long bytes) {
    if (bytes < 1) throw new IllegalArgumentException("a budget of " + bytes + " bytes");
    limit = bytes;
  }

  /**
   * What the players hold now.
   *
   * @return bytes
   */
  public synchronized long heldBytes() {
    return held;
  }

  /**
   * The player of {@code key} showed a frame and holds {@code bytes}: the others give back what
   * passes the limit.
   */
  void shown(Object key, AnimationPlayer<?> player, long bytes) {
    List<AnimationPlayer<?>> giving = new ArrayList<>();
    synchronized (this) {
      Holding holding = players.get(key);
      if (holding == null) {
        holding = new Holding(player);
        players.put(key, holding);
      }
      held += bytes - holding.bytes;
      holding.bytes = bytes;
      Iterator<Holding> oldest = players.values().iterator();
      while (held > limit && oldest.hasNext()) {
        Holding other = oldest.next();
        if (other == holding) continue;
        held -= other.bytes;
        oldest.remove();
        AnimationPlayer<?> otherPlayer = other.player.get();
        if (otherPlayer != null) giving.add(otherPlayer);
      }
    }
    for (AnimationPlayer<?> other : giving) other.giveBack();
  }

  /** The player of {@code key} holds nothing any more. */
  synchronized void released(Object key) {
    Holding holding = players.remove(key);
    if (holding != null) held -= holding.bytes;
  }
}
