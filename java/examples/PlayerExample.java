import android.graphics.Bitmap;
import com.brackwell.tessary.Tessary;
import com.brackwell.tessary.WebPInfo;
import java.util.function.Consumer;

/**
 * Plays an animation into one bitmap, on a background thread, at its own pace: what an Android
 * view does with Tessary, where {@code show} would be the view's postInvalidate().
 */
public class PlayerExample {
  public static void play(byte[] bytes, Consumer<Bitmap> show) throws InterruptedException {
    try (Tessary decoder = new Tessary()) {
      WebPInfo info = new WebPInfo();
      decoder.initialize(bytes, info);
      Bitmap bitmap = Bitmap.createBitmap(info.canvasWidth, info.canvasHeight, Bitmap.Config.ARGB_8888);
      long passStart = System.nanoTime() / 1_000_000;
      int previousEnd = 0;
      // Ends after the image's last pass, or when the thread is interrupted
      // (the view went away): an endless animation plays until then.
      while (decoder.hasNextFrame()) {
        decoder.nextFrameToBitmap(bitmap, info); // premultiplied, as Android draws
        if (info.timeStamp < previousEnd) passStart += previousEnd; // a new pass began
        previousEnd = info.timeStamp;
        show.accept(bitmap);
        Thread.sleep(Math.max(0, passStart + info.timeStamp - System.nanoTime() / 1_000_000));
      }
    }
  }
}
