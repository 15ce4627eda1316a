package com.brackwell.tessary;

import android.graphics.Bitmap;
import com.brackwell.tessary.host.HostLog;
import java.util.Random;

/**
 * Encodes a noisy bitmap, which compresses badly, to the path given, in a process of its own, and
 * prints the log records (and, with a second argument "options", the exception of the encoder with
 * options); lets a test put limits on that process alone.
 */
public final class EncodeInChild {
  private EncodeInChild() {}

  public static void main(String[] args) {
    HostLog.setSink(HostLog.Sink.CAPTURE);
    Bitmap bitmap = Bitmap.createBitmap(128, 128, Bitmap.Config.ARGB_8888);
    Random random = new Random(7);
    for (int y = 0; y < 128; y++) {
      for (int x = 0; x < 128; x++) bitmap.setPixel(x, y, 0xFF000000 | random.nextInt(0x1000000));
    }
    if (args.length > 1 && args[1].equals("options")) {
      try {
        Tessary.encode(bitmap, args[0], EncodeOptions.builder().quality(100).build());
      } catch (java.io.IOException e) {
        System.out.println(e);
      }
    } else {
      Tessary.encodeRGBA(bitmap, args[0], 100);
    }
    for (HostLog.Record record : HostLog.drain()) System.out.println(record);
  }
}
