package com.brackwell.tessary;

import java.lang.ref.PhantomReference;
import java.lang.ref.Reference;
import java.lang.ref.ReferenceQueue;
import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import java.util.Set;
import java.util.concurrent.ConcurrentHashMap;

/**
 * Frees what objects dropped without being closed held natively. Each object is watched by a
 * phantom reference, which works on every Android level and desktop JVM alike (Android lacks
 * {@code java.lang.ref.Cleaner} before API 33), and one daemon thread, "tessary-reaper", runs the
 * cleanups of the dropped ones. Nothing here calls a dropped object or brings it back to life: a
 * cleanup holds only what it needs to free, never the object.
 */
final class DroppedObjects {
  private static final ReferenceQueue<Object> queue = new ReferenceQueue<>();
  // Keeps the phantom references themselves reachable until they are enqueued.
  // (A map's key set: ConcurrentHashMap.newKeySet is newer than Android's API 23.)
  private static final Set<Watch> watched = Collections.newSetFromMap(new ConcurrentHashMap<>());
  // How long reapPending waits for the VM to hand over what it found dropped.
  private static final long PENDING_WAIT_MS = 20;

  /** A watch on one object, with what to do once it is gone. */
  private static final class Watch extends PhantomReference<Object> {
    final Runnable cleanup;

    Watch(Object object, Runnable cleanup) {
      super(object, queue);
      this.cleanup = cleanup;
    }
  }

  static {
    Thread reaper =
        new Thread(
            new Runnable() {
              @Override
              public void run() {
                reap();
              }
            },
            "tessary-reaper");
    reaper.setDaemon(true);
    reaper.start();
  }

  private DroppedObjects() {}

  /**
   * Runs {@code cleanup} on the reaper thread some time after {@code object} becomes unreachable.
   * The cleanup must not hold the object, and may run after a prompt close did the same work.
   */
  static void watch(Object object, Runnable cleanup) {
    watched.add(new Watch(object, cleanup));
  }

  private static void reap() {
    while (true) {
      try {
        runCleanups(queue.remove());
      } catch (InterruptedException e) {
        // Nobody but the VM owns this thread; carry on watching.
      }
    }
  }

  /**
   * Runs, on the calling thread, the cleanups of the objects that a collection just asked for has
   * found dropped; the natives call it when they pass the memory limit. The VM hands dropped
   * objects over on a thread of its own, so this waits a moment for the first of them.
   */
  static void reapPending() {
    try {
      Reference<?> dropped = queue.remove(PENDING_WAIT_MS);
      if (dropped != null) runCleanups(dropped);
    } catch (InterruptedException e) {
      Thread.currentThread().interrupt();
    }
  }

  /** The cleanups of {@code first} and of every other dropped object already queued. */
  private static void runCleanups(Reference<?> first) {
    List<Runnable> cleanups = new ArrayList<>();
    for (Reference<?> dropped = first; dropped != null; dropped = queue.poll()) {
      watched.remove(dropped);
      cleanups.add(((Watch) dropped).cleanup);
    }
    try {
      // Decoders of dropped objects are found by the native side in one
      // sweep, before their keys are given back by the cleanups.
      Tessary.releaseUnreachable();
    } catch (RuntimeException | Error e) {
      // The cleanups below still run.
    }
    for (Runnable cleanup : cleanups) {
      try {
        cleanup.run();
      } catch (RuntimeException | Error e) {
        // One failing cleanup must not keep the others from running.
      }
    }
  }
}
