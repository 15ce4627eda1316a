package com.brackwell.tessary;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.awt.image.BufferedImage;
import java.io.ByteArrayInputStream;
import java.io.IOException;
import java.nio.ByteBuffer;
import javax.imageio.ImageIO;
import javax.imageio.ImageReader;
import java.util.List;
import java.util.Locale;
import javax.imageio.ImageTypeSpecifier;
import javax.imageio.ImageWriter;
import javax.imageio.spi.ImageReaderSpi;
import javax.imageio.spi.ImageWriterSpi;
import javax.imageio.spi.ServiceRegistry;
import javax.imageio.stream.ImageOutputStream;
import javax.imageio.stream.ImageInputStream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.ExtendWith;

/**
 * Tessary's ImageIO reader against TwelveMonkeys' pure-Java one, on the class path of this test
 * alone: the same pixels on lossless pictures; on lossy ones, TwelveMonkeys converts YUV to RGB
 * its own way, and the difference is bounded.
 */
@ExtendWith(CapturedLog.class)
class TwelveMonkeysTest {
  static BufferedImage readWith(ImageReaderSpi provider, byte[] image) throws IOException {
    ImageReader reader = provider.createReaderInstance();
    try (ImageInputStream in = ImageIO.createImageInputStream(new ByteArrayInputStream(image))) {
      reader.setInput(in);
      return reader.read(0);
    } finally {
      reader.dispose();
    }
  }

  static ImageReaderSpi provider(String className) throws ReflectiveOperationException {
    return (ImageReaderSpi) Class.forName(className).getConstructor().newInstance();
  }

  /** A picture with every alpha, lossless, and an opaque lossy one, encoded by Tessary. */
  static byte[] encoded(boolean lossless) throws IOException {
    int width = 64;
    int height = 48;
    ByteBuffer rgba = ByteBuffer.allocateDirect(width * height * 4);
    for (int y = 0; y < height; y++) {
      for (int x = 0; x < width; x++) {
        rgba.put((byte) (x * 4)).put((byte) (y * 5)).put((byte) (128 + x - y)).put((byte) (lossless ? 1 + (x * y) % 255 : 255));
      }
    }
    return StillEncoder.encodeToBytes(rgba.flip(), width, height, EncodeOptions.builder().lossless(lossless).exact(true).build());
  }

  @Test
  void losslessPicturesAreTwelveMonkeysPixelsAndLossyOnesClose() throws Exception {
    ImageReaderSpi ours = provider("com.brackwell.tessary.imageio.WebPImageReaderSpi");
    ImageReaderSpi theirs = provider("com.twelvemonkeys.imageio.plugins.webp.WebPImageReaderSpi");
    for (byte[] lossless : new byte[][] {encoded(true), Fixtures.still()}) {
      assertArrayEquals(ImageIOReadTest.argbOf(readWith(theirs, lossless)),
          ImageIOReadTest.argbOf(readWith(ours, lossless)));
    }
    int[] mine = ImageIOReadTest.argbOf(readWith(ours, encoded(false)));
    int[] twelve = ImageIOReadTest.argbOf(readWith(theirs, encoded(false)));
    int worst = 0;
    for (int i = 0; i < mine.length; i++) {
      for (int shift = 0; shift < 32; shift += 8) {
        worst = Math.max(worst, Math.abs((mine[i] >> shift & 0xff) - (twelve[i] >> shift & 0xff)));
      }
    }
    double psnr = ImageIOWriteTest.psnr(mine, twelve);
    // libwebp upsamples chroma with its fancy filter; TwelveMonkeys in its own way.
    assertTrue(psnr > 30, psnr + " dB between the two, worst channel off by " + worst);
    System.out.printf("lossy: %.1f dB between the readers, worst channel off by %d%n", psnr, worst);
  }

  /** Another plugin's WebP writer, registered before Tessary's. */
  static final class OtherWebPWriterSpi extends ImageWriterSpi {
    OtherWebPWriterSpi() {
      super("Other", "1", new String[] {"webp"}, new String[] {"webp"}, new String[] {"image/webp"}, "Other",
          new Class<?>[] {ImageOutputStream.class}, null, false, null, null, null, null, false, null, null, null,
          null);
    }

    @Override
    public boolean canEncodeImage(ImageTypeSpecifier type) {
      return true;
    }

    @Override
    public ImageWriter createWriterInstance(Object extension) {
      throw new UnsupportedOperationException();
    }

    @Override
    public String getDescription(Locale locale) {
      return "another WebP writer";
    }
  }

  /**
   * Whichever WebP plugin the registry met first, Tessary's reader and writer answer for WebP. Many
   * fresh registries, as the order among unordered providers follows their identity hashes.
   */
  @Test
  void tessaryAnswersForWebPAheadOfAPluginRegisteredBefore() throws Exception {
    for (int run = 0; run < 32; run++) {
      ServiceRegistry registry = new ServiceRegistry(List.<Class<?>>of(ImageReaderSpi.class, ImageWriterSpi.class).iterator());
      registry.registerServiceProvider(provider("com.twelvemonkeys.imageio.plugins.webp.WebPImageReaderSpi"), ImageReaderSpi.class);
      registry.registerServiceProvider(new OtherWebPWriterSpi(), ImageWriterSpi.class);
      registry.registerServiceProvider(provider("com.brackwell.tessary.imageio.WebPImageReaderSpi"), ImageReaderSpi.class);
      registry.registerServiceProvider(new com.brackwell.tessary.imageio.WebPImageWriterSpi(), ImageWriterSpi.class);
      assertEquals("com.brackwell.tessary.imageio.WebPImageReaderSpi",
          registry.getServiceProviders(ImageReaderSpi.class, true).next().getClass().getName());
      assertEquals("com.brackwell.tessary.imageio.WebPImageWriterSpi",
          registry.getServiceProviders(ImageWriterSpi.class, true).next().getClass().getName());
    }
  }
}
