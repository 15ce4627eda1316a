package com.brackwell.tessary.bench;

import java.nio.ByteBuffer;

/** libwebp alone, doing only the work that must be done; see Limit.cpp. */
final class Limit {
  static {
    System.loadLibrary("tessary_limit");
  }

  private Limit() {}

  /** A native copy of the encoded image, prepared once, outside any timing. */
  static native long prepare(byte[] image);

  static native void dispose(long image);

  /** One road: every frame of one pass (an animation) or the picture (a still) into {@code frame}. */
  static native void decode(long image, ByteBuffer frame, boolean animated);

  /** One road, answering an FNV-1a hash of every frame delivered. */
  static native long checksum(long image, ByteBuffer frame, boolean animated);
}
