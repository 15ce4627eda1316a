import android.graphics.Bitmap;
import com.brackwell.tessary.Tessary;
import com.brackwell.tessary.WebPInfo;
import java.nio.file.Files;
import java.nio.file.Path;

/**
 * Decodes one pass of a WebP image straight into one reused bitmap, premultiplied as Android
 * draws it, and prints each frame's end time and the colour of its middle pixel.
 */
public class BitmapExample {
  public static void main(String[] args) throws Exception {
    byte[] bytes = Files.readAllBytes(Path.of(args[0]));
    try (Tessary decoder = new Tessary()) {
      WebPInfo info = new WebPInfo();
      decoder.initialize(bytes, info);
      Bitmap bitmap = Bitmap.createBitmap(info.canvasWidth, info.canvasHeight, Bitmap.Config.ARGB_8888);
      for (int i = 0; i < info.frameCount && decoder.hasNextFrame(); i++) {
        decoder.nextFrameToBitmap(bitmap, info);
        int middle = bitmap.getPixel(info.canvasWidth / 2, info.canvasHeight / 2);
        System.out.printf("bitmap frame %d ends at %d ms, middle pixel #%08X%n", i + 1, info.timeStamp, middle);
      }
    }
  }
}
