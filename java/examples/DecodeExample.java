import com.brackwell.tessary.Tessary;
import com.brackwell.tessary.WebPInfo;
import java.nio.ByteBuffer;
import java.nio.file.Files;
import java.nio.file.Path;

/** Decodes one pass of a WebP image and prints each frame's size and end time. */
public class DecodeExample {
  public static void main(String[] args) throws Exception {
    byte[] bytes = Files.readAllBytes(Path.of(args[0]));
    try (Tessary decoder = new Tessary()) {
      WebPInfo info = new WebPInfo();
      decoder.initialize(bytes, info); // canvas size, frame and loop count
      System.out.println(info);
      ByteBuffer frame = Tessary.allocateFrameBuffer(info);
      // One pass: an endless animation (loopCount 0) would go on for ever.
      for (int i = 0; i < info.frameCount && decoder.hasNextFrame(); i++) {
        decoder.nextFrame(frame, info); // RGBA, straight alpha, the whole canvas
        System.out.printf("frame %d: %dx%d, ends at %d ms%n", i + 1, info.width, info.height, info.timeStamp);
      }
    } // close() releases the native decoder
  }
}
