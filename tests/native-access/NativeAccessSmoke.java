import com.brackwell.tessary.AnimationEncoder;
import com.brackwell.tessary.EncodeOptions;
import com.brackwell.tessary.Tessary;
import com.brackwell.tessary.WebPInfo;
import java.awt.image.BufferedImage;
import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.nio.ByteBuffer;
import java.nio.file.Files;
import java.nio.file.Path;
import javax.imageio.ImageIO;

/**
 * The library's main roads on one JVM: decoding every frame of the image named, encoding an
 * animation and decoding it back, and ImageIO reading and writing WebP through the plugin.
 */
public class NativeAccessSmoke {
  public static void main(String[] args) throws Exception {
    byte[] image = Files.readAllBytes(Path.of(args[0]));
    WebPInfo info = decode(image);
    System.out.printf("decoded %d frames of %d x %d%n", info.frameCount, info.canvasWidth, info.canvasHeight);

    byte[] animation;
    try (AnimationEncoder encoder = new AnimationEncoder(8, 8, EncodeOptions.builder().lossless(true).build())) {
      encoder.addFrame(ByteBuffer.allocateDirect(8 * 8 * 4), 100);
      ByteBuffer white = ByteBuffer.allocateDirect(8 * 8 * 4);
      for (int i = 0; i < white.capacity(); i++) white.put(i, (byte) 0xff);
      encoder.addFrame(white, 100);
      animation = encoder.finishToBytes();
    }
    System.out.printf("encoded and decoded back %d frames%n", decode(animation).frameCount);

    BufferedImage read = ImageIO.read(new ByteArrayInputStream(image));
    ByteArrayOutputStream written = new ByteArrayOutputStream();
    if (!ImageIO.write(read, "webp", written)) throw new IllegalStateException("no ImageIO writer for WebP");
    BufferedImage back = ImageIO.read(new ByteArrayInputStream(written.toByteArray()));
    System.out.printf("ImageIO read %d x %d and wrote WebP of %d x %d%n", read.getWidth(), read.getHeight(),
        back.getWidth(), back.getHeight());
  }

  /** Decodes one pass of every frame; the info as the last frame left it. */
  static WebPInfo decode(byte[] bytes) {
    try (Tessary decoder = new Tessary()) {
      WebPInfo info = new WebPInfo();
      decoder.initialize(bytes, info);
      ByteBuffer frame = Tessary.allocateFrameBuffer(info);
      for (int i = 0; i < info.frameCount && decoder.hasNextFrame(); i++) decoder.nextFrame(frame, info);
      return info;
    }
  }
}
