import com.brackwell.tessary.AnimationEncoder;
import com.brackwell.tessary.EncodeOptions;
import com.brackwell.tessary.Tessary;
import com.brackwell.tessary.WebPFrame;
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
        for (WebPFrame timing : decoder.frameTable()) { // one pass, with each frame's own duration
          decoder.nextFrame(frame);
          encoder.addFrame(frame, timing.durationMs());
        }
        encoder.finish(args[1]); // written whole, or an IOException says why
      }
    }
    System.out.println("sticker of " + Files.size(Path.of(args[1])) + " bytes");
  }
}
