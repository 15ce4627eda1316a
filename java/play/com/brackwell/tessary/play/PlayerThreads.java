package com.brackwell.tessary.play;

import java.util.concurrent.Executor;
import java.util.concurrent.LinkedBlockingQueue;
import java.util.concurrent.ThreadFactory;
import java.util.concurrent.ThreadPoolExecutor;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicInteger;

/**
 * The decoding threads that players share by default: as many as the processor has cores, daemon
 * threads that end after a few idle seconds. Every player decodes one frame at a time, so threads
 * are bounded however many players there are.
 */
public final class PlayerThreads {
  private static final long IDLE_SECONDS = 5;
  private static volatile Executor shared;

  private PlayerThreads() {}

  /**
   * The executor players use unless given another.
   *
   * @return the process-wide executor
   */
  public static Executor shared() {
    Executor executor = shared;
    if (executor == null) {
      synchronized (PlayerThreads.class) {
        executor = shared;
        if (executor == null) {
          executor = create(Runtime.getRuntime().availableProcessors());
          shared = executor;
        }
      }
    }
    return executor;
  }

  /**
   * Sets how many threads the shared executor may use, for players made from now on.
   *
   * @param threads 1 or more
   * @throws IllegalArgumentException when {@code threads} is under 1
   */
  public static void setSharedThreads(int threads) {
    if (threads < 1) throw new IllegalArgumentException("threads must be 1 or more: " + threads);
    synchronized (PlayerThreads.class) {
      shared = create(threads);
    }
  }

  private static Executor create(int threads) {
    final AtomicInteger number = new AtomicInteger();
    ThreadFactory factory =
        new ThreadFactory() {
          @Override
          public Thread newThread(Runnable task) {
            Thread thread = new Thread(task, "tessary-player-" + number.incrementAndGet());
            thread.setDaemon(true);
            return thread;
          }
        };
    ThreadPoolExecutor executor =
        new ThreadPoolExecutor(threads, threads, IDLE_SECONDS, TimeUnit.SECONDS, new LinkedBlockingQueue<>(), factory);
    executor.allowCoreThreadTimeOut(true);
    return executor;
  }
}
