import android.graphics.Bitmap;
import com.brackwell.tessary.Tessary;
import java.nio.file.Files;
import java.nio.file.Path;

/** Draws a translucent gradient into a bitmap and encodes it to the WebP file named. */
public class EncodeExample {
  public static void main(String[] args) throws Exception {
    Bitmap bitmap = Bitmap.createBitmap(64, 48, Bitmap.Config.ARGB_8888);
    for (int y = 0; y < 48; y++) {
      for (int x = 0; x < 64; x++) {
        bitmap.setPixel(x, y, (128 + y) << 24 | (x * 4) << 16 | (y * 5) << 8 | 200);
      }
    }
    Tessary.encodeRGBA(bitmap, args[0], 80f);
    System.out.println("encoded " + Files.size(Path.of(args[0])) + " bytes");
  }
}
