import com.brackwell.tessary.Tessary;
import com.brackwell.tessary.WebPInfo;
import java.nio.ByteBuffer;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;

/**
 * Decodes the test animation through Tessary and compares every frame with the pixels it must
 * decode to; shrunk and obfuscated together with the desktop jar by the shrinker check. It reads
 * only a few info fields, so that a shrinker without Tessary's rules would drop the others.
 */
public class ShrunkDecode {
  public static void main(String[] args) throws Exception {
    Path fixtures = Path.of(args[0]);
    try (Tessary decoder = new Tessary()) {
      WebPInfo info = new WebPInfo();
      decoder.initialize(Files.readAllBytes(fixtures.resolve("anim-loop1.webp")), info);
      ByteBuffer frame = ByteBuffer.allocateDirect(info.canvasWidth * info.canvasHeight * 4);
      int number = 0;
      while (decoder.hasNextFrame()) {
        decoder.nextFrame(frame, info);
        number++;
        byte[] pixels = new byte[frame.capacity()];
        frame.get(pixels).clear();
        byte[] expected = Files.readAllBytes(fixtures.resolve("anim.frame" + number + ".rgba"));
        if (!Arrays.equals(pixels, expected)) throw new AssertionError("frame " + number + " differs");
      }
      System.out.println(number + " frames identical, the last ending at " + info.timeStamp + " ms");
    }
  }
}
