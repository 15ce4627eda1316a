import com.brackwell.tessary.AnimationEncoder;
import com.brackwell.tessary.EncodeOptions;
import com.brackwell.tessary.Tessary;
import com.brackwell.tessary.WebPInfo;
import java.nio.ByteBuffer;
import java.nio.file.Files;
import java.nio.file.Path;

/** Encodes the frames of one animation again as a sticker: lossy, looping for ever, under 500 KB. */
public class StickerExample {
  public static void main(String[] args) throws Exception {
    EncodeOptions options = EncodeOptions.builder().quality(80).loopCount(0).maxBytes(500_000).build();
    try (Tessary decoder = new Tessary()) {
      WebPInfo info = new WebPInfo();
      decoder.initialize(Files.readAllBytes(Path.of(args[0])), info);
      ByteBuffer frame = Tessary.allocateFrameBuffer(info);
      try (AnimationEncoder encoder = new AnimationEncoder(info.canvasWidth, info.canvasHeight, options)) {
        int previousEnd = 0;
        for (int i = 0; i < info.frameCount && decoder.hasNextFrame(); i++) {
          decoder.nextFrame(frame, info);
          encoder.addFrame(frame, info.timeStamp - previousEnd); // the frame's own duration
          previousEnd = info.timeStamp;
        }
        encoder.finish(args[1]); // written whole, or an IOException says why
      }
    }
    System.out.println("sticker of " + Files.size(Path.of(args[1])) + " bytes");
  }
}
