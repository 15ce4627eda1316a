import com.brackwell.tessary.Tessary;
import com.brackwell.tessary.WebPInfo;
import java.nio.ByteBuffer;
import java.nio.file.Files;
import java.nio.file.Path;

/** Decodes one pass of the image named and prints what a user would check. */
public class Consumer {
  public static void main(String[] args) throws Exception {
    System.out.println(Tessary.version());
    try (Tessary decoder = new Tessary()) {
      WebPInfo info = new WebPInfo();
      decoder.initialize(Files.readAllBytes(Path.of(args[0])), info);
      ByteBuffer frame = Tessary.allocateFrameBuffer(info);
      for (int i = 0; i < info.frameCount; i++) decoder.nextFrame(frame, info);
      System.out.println(info.frameCount + " frames of " + info.canvasWidth + " x " + info.canvasHeight
          + ", the last ending at " + info.timeStamp + " ms");
    }
  }
}
