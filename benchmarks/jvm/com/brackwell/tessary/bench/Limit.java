package com.brackwell.tessary.bench;

import java.nio.ByteBuffer;

/** The roads the Java road is measured against; see Limit.cpp. */
final class Limit {
  static {
    System.loadLibrary("tessary_limit");
  }

  private Limit() {}

  /** A native copy of the encoded image, prepared once, outside any timing. */
  static native long prepare(byte[] image);

  static native void dispose(long image);

  /**
   * A copy of the image with a demuxer and libwebp's animation decoder after one frame, as the
   * road before kept per decoder; never released, for measuring memory in a child process.
   */
  static native long holdLibwebpDecoder(byte[] image);

  /**
   * One road: every frame of one pass (an animation) or the picture (a still) into {@code frame},
   * by libwebp alone or, with {@code floor}, by the C++ one-canvas loop.
   */
  static native void decode(long image, ByteBuffer frame, boolean animated, boolean floor);

  /**
   * libwebp's encoders alone: {@code count} RGBA frames of {@code width x height} (one still when
   * 1) from a direct buffer, in memory; answers the encoded size, 0 on failure.
   */
  static native long encode(
      ByteBuffer rgba, int width, int height, int count, int durationMs, boolean lossless, float quality);

  /**
   * Every frame of one pass of an animation composed at full size by the C++ one-canvas loop, then
   * scaled down by area averaging in premultiplied space into {@code target}, {@code width x
   * height}.
   */
  static native void decodeDownscaled(long image, ByteBuffer target, int width, int height);

  /** One road, answering an FNV-1a hash of every frame delivered. */
  static native long checksum(long image, ByteBuffer frame, boolean animated, boolean floor);
}
