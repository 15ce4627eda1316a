package com.brackwell.tessary;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.brackwell.tessary.imageio.WebPImageMetadata;
import com.brackwell.tessary.imageio.WebPImageWriteParam;
import com.brackwell.tessary.imageio.WebPStreamMetadata;
import com.brackwell.tessary.imageio.WebPImageWriter;
import java.awt.Transparency;
import java.awt.color.ColorSpace;
import java.awt.image.BufferedImage;
import java.awt.image.ComponentColorModel;
import java.awt.image.DataBuffer;
import java.awt.image.IndexColorModel;
import java.awt.image.Raster;
import java.awt.image.WritableRaster;
import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Hashtable;
import java.util.Iterator;
import java.util.List;
import java.util.Map;
import javax.imageio.IIOException;
import javax.imageio.IIOImage;
import javax.imageio.ImageIO;
import javax.imageio.ImageReader;
import javax.imageio.ImageWriteParam;
import javax.imageio.ImageWriter;
import javax.imageio.metadata.IIOInvalidTreeException;
import javax.imageio.metadata.IIOMetadata;
import javax.imageio.metadata.IIOMetadataNode;
import javax.imageio.stream.ImageOutputStream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.ExtendWith;
import org.junit.jupiter.api.io.TempDir;

/** Writing WebP through javax.imageio: stills and animations, every kind of image, read back through ImageIO. */
@ExtendWith(CapturedLog.class)
class ImageIOWriteTest {
  private static final int WIDTH = 29;
  private static final int HEIGHT = 18;

  @TempDir Path dir;

  /** A picture with every alpha from 1 to 255 (none fully transparent, whose colours libwebp may drop). */
  static int argbAt(int x, int y, int frame) {
    int alpha = 1 + (x * 7 + y * 13 + frame) % 255;
    return alpha << 24 | (x * 8 + frame * 20) % 256 << 16 | (y * 14) % 256 << 8 | (x + y) * 5 % 256;
  }

  static BufferedImage filled(int type, int frame) {
    BufferedImage image = new BufferedImage(WIDTH, HEIGHT, type);
    for (int y = 0; y < HEIGHT; y++) {
      for (int x = 0; x < WIDTH; x++) image.setRGB(x, y, argbAt(x, y, frame));
    }
    return image;
  }

  /** Straight RGBA interleaved bytes with a colour model of its own: a custom image. */
  static BufferedImage custom() {
    ComponentColorModel colours = new ComponentColorModel(ColorSpace.getInstance(ColorSpace.CS_sRGB), true, false,
        Transparency.TRANSLUCENT, DataBuffer.TYPE_BYTE);
    WritableRaster raster = Raster.createInterleavedRaster(DataBuffer.TYPE_BYTE, WIDTH, HEIGHT, WIDTH * 4, 4,
        new int[] {0, 1, 2, 3}, null);
    BufferedImage image = new BufferedImage(colours, raster, false, new Hashtable<>());
    for (int y = 0; y < HEIGHT; y++) {
      for (int x = 0; x < WIDTH; x++) image.setRGB(x, y, argbAt(x, y, 0));
    }
    return image;
  }

  /** An indexed image whose palette has translucent entries. */
  static BufferedImage indexed() {
    byte[] reds = new byte[16];
    byte[] greens = new byte[16];
    byte[] blues = new byte[16];
    byte[] alphas = new byte[16];
    for (int i = 0; i < 16; i++) {
      reds[i] = (byte) (i * 16);
      greens[i] = (byte) (255 - i * 9);
      blues[i] = (byte) (i * 5);
      alphas[i] = (byte) (40 + i * 13);
    }
    BufferedImage image = new BufferedImage(WIDTH, HEIGHT, BufferedImage.TYPE_BYTE_INDEXED,
        new IndexColorModel(4, 16, reds, greens, blues, alphas));
    for (int y = 0; y < HEIGHT; y++) {
      for (int x = 0; x < WIDTH; x++) image.getRaster().setSample(x, y, 0, (x + y) % 16);
    }
    return image;
  }

  /** Grey levels 0 to 255 and back, in 8 or 16 bits. */
  static BufferedImage grey(int type) {
    BufferedImage image = new BufferedImage(WIDTH, HEIGHT, type);
    int scale = type == BufferedImage.TYPE_USHORT_GRAY ? 257 : 1;
    for (int y = 0; y < HEIGHT; y++) {
      for (int x = 0; x < WIDTH; x++) image.getRaster().setSample(x, y, 0, (x * 9 + y) % 256 * scale);
    }
    return image;
  }

  /** What the file must hold for each pixel: sRGB as getRGB gives it, grey samples as they are. */
  static int[] expectedArgb(BufferedImage image) {
    int[] argb = image.getRGB(0, 0, WIDTH, HEIGHT, null, 0, WIDTH);
    if (image.getType() == BufferedImage.TYPE_BYTE_GRAY || image.getType() == BufferedImage.TYPE_USHORT_GRAY) {
      int scale = image.getType() == BufferedImage.TYPE_USHORT_GRAY ? 257 : 1;
      for (int i = 0; i < argb.length; i++) {
        int level = image.getRaster().getSample(i % WIDTH, i / WIDTH, 0) / scale;
        argb[i] = 0xFF000000 | level << 16 | level << 8 | level;
      }
    }
    return argb;
  }

  static ImageWriteParam lossless(ImageWriter writer) {
    ImageWriteParam param = writer.getDefaultWriteParam();
    param.setCompressionMode(ImageWriteParam.MODE_EXPLICIT);
    param.setCompressionType(WebPImageWriteParam.LOSSLESS);
    return param;
  }

  static byte[] writeStill(BufferedImage image, ImageWriteParam param) throws IOException {
    ImageWriter writer = ImageIO.getImageWritersByFormatName("webp").next();
    ByteArrayOutputStream bytes = new ByteArrayOutputStream();
    try (ImageOutputStream out = ImageIO.createImageOutputStream(bytes)) {
      writer.setOutput(out);
      writer.write(null, new IIOImage(image, null, null), param == null ? lossless(writer) : param);
    }
    writer.dispose();
    return bytes.toByteArray();
  }

  @Test
  void theWriterIsFoundByNameSuffixAndMimeTypeAndWritesFilesAndStreams() throws IOException {
    for (Iterator<ImageWriter> writers : List.of(ImageIO.getImageWritersByFormatName("webp"),
        ImageIO.getImageWritersBySuffix("webp"), ImageIO.getImageWritersByMIMEType("image/webp"))) {
      assertTrue(writers.next() instanceof WebPImageWriter);
    }
    BufferedImage image = filled(BufferedImage.TYPE_INT_ARGB, 0);
    assertTrue(ImageIO.write(image, "webp", dir.resolve("out.webp").toFile()));
    ByteArrayOutputStream stream = new ByteArrayOutputStream();
    assertTrue(ImageIO.write(image, "webp", stream));
    assertEquals(WIDTH, ImageIO.read(dir.resolve("out.webp").toFile()).getWidth());
    assertArrayEquals(java.nio.file.Files.readAllBytes(dir.resolve("out.webp")), stream.toByteArray());
    ImageWriter writer = ImageIO.getImageWritersByFormatName("webp").next();
    assertFalse(writer.canWriteRasters());
    assertTrue(writer.canWriteSequence());
  }

  /** Every kind of image, written losslessly and read back through ImageIO alone, comes back exactly. */
  @Test
  void everyKindOfImageComesBackExactlyLossless() throws IOException {
    Map<String, BufferedImage> images = new java.util.LinkedHashMap<>();
    for (int type : new int[] {BufferedImage.TYPE_INT_ARGB, BufferedImage.TYPE_INT_RGB,
        BufferedImage.TYPE_INT_ARGB_PRE, BufferedImage.TYPE_INT_BGR, BufferedImage.TYPE_4BYTE_ABGR,
        BufferedImage.TYPE_4BYTE_ABGR_PRE, BufferedImage.TYPE_3BYTE_BGR}) {
      images.put("type " + type, filled(type, 0));
    }
    images.put("grey 8", grey(BufferedImage.TYPE_BYTE_GRAY));
    images.put("grey 16", grey(BufferedImage.TYPE_USHORT_GRAY));
    images.put("indexed", indexed());
    images.put("custom", custom());
    for (Map.Entry<String, BufferedImage> entry : images.entrySet()) {
      BufferedImage back = ImageIO.read(new ByteArrayInputStream(writeStill(entry.getValue(), null)));
      assertArrayEquals(expectedArgb(entry.getValue()), ImageIOReadTest.argbOf(back), entry.getKey());
    }
  }

  /** Lossy: the bytes are Tessary's own at the quality asked for, close to the picture. */
  @Test
  void lossyStillsAreTessarysBytesAtTheQualityAskedFor() throws IOException {
    BufferedImage image = filled(BufferedImage.TYPE_INT_RGB, 0);
    ImageWriter writer = ImageIO.getImageWritersByFormatName("webp").next();
    ImageWriteParam param = writer.getDefaultWriteParam();
    param.setCompressionMode(ImageWriteParam.MODE_EXPLICIT);
    param.setCompressionQuality(0.6f);
    byte[] written = writeStill(image, param);
    ByteBuffer rgba = ByteBuffer.allocateDirect(WIDTH * HEIGHT * 4);
    for (int argb : expectedArgb(image)) rgba.putInt(argb << 8 | argb >>> 24);
    assertArrayEquals(StillEncoder.encodeToBytes(rgba.flip(), WIDTH, HEIGHT, EncodeOptions.builder().quality(60).build()),
        written);
    assertArrayEquals(StillEncoder.encodeToBytes(rgba, WIDTH, HEIGHT, EncodeOptions.defaults()), writeStill(image,
        writer.getDefaultWriteParam()), "libwebp's defaults without an explicit mode");
    BufferedImage back = ImageIO.read(new ByteArrayInputStream(written));
    double psnr = psnr(expectedArgb(image), ImageIOReadTest.argbOf(back));
    assertTrue(psnr > 30, psnr + " dB");
  }

  static double psnr(int[] expected, int[] actual) {
    double error = 0;
    for (int i = 0; i < expected.length; i++) {
      for (int shift = 0; shift < 24; shift += 8) {
        double d = (expected[i] >> shift & 0xff) - (actual[i] >> shift & 0xff);
        error += d * d;
      }
    }
    return 10 * Math.log10(255.0 * 255 * expected.length * 3 / Math.max(error, 1e-9));
  }

  /** An animation with durations and a loop count, written and read back through ImageIO. */
  @Test
  void animationsComeBackWithTheirFramesDurationsAndLoopCount() throws IOException {
    ImageWriter writer = ImageIO.getImageWritersByFormatName("webp").next();
    ByteArrayOutputStream bytes = new ByteArrayOutputStream();
    int[] durations = {40, 120, 0, 75};
    try (ImageOutputStream out = ImageIO.createImageOutputStream(bytes)) {
      writer.setOutput(out);
      // As ImageIO code sets metadata: through the native tree, merged.
      IIOMetadata stream = writer.getDefaultStreamMetadata(null);
      IIOMetadataNode loop = new IIOMetadataNode("WebPStream");
      loop.setAttribute("loopCount", "4");
      stream.mergeTree(stream.getNativeMetadataFormatName(), loop);
      writer.prepareWriteSequence(stream);
      for (int i = 0; i < durations.length; i++) {
        BufferedImage frame = filled(i % 2 == 0 ? BufferedImage.TYPE_INT_ARGB : BufferedImage.TYPE_4BYTE_ABGR, i);
        WebPImageMetadata timing = (WebPImageMetadata) writer.getDefaultImageMetadata(
            javax.imageio.ImageTypeSpecifier.createFromRenderedImage(frame), null);
        timing.setAttribute("durationMs", Integer.toString(durations[i]));
        writer.writeToSequence(new IIOImage(frame, null, timing), lossless(writer));
      }
      writer.endWriteSequence();
    }
    byte[] file = bytes.toByteArray();
    ImageReader reader = ImageIO.getImageReadersByFormatName("webp").next();
    reader.setInput(ImageIO.createImageInputStream(new ByteArrayInputStream(file)));
    assertEquals(durations.length, reader.getNumImages(true));
    assertEquals("4", ((WebPStreamMetadata) reader.getStreamMetadata()).getAttribute("loopCount"));
    for (int i = 0; i < durations.length; i++) {
      assertArrayEquals(expectedArgb(filled(BufferedImage.TYPE_INT_ARGB, i)), ImageIOReadTest.argbOf(reader.read(i)),
          "frame " + i);
      assertEquals(durations[i], ((WebPImageMetadata) reader.getImageMetadata(i)).durationMs(), "frame " + i);
    }
    try (Tessary decoder = new Tessary()) {
      WebPInfo info = new WebPInfo();
      decoder.initialize(file, info);
      assertEquals(4, info.loopCount);
      List<Integer> ends = new ArrayList<>();
      ByteBuffer frame = Tessary.allocateFrameBuffer(info);
      for (int i = 0; i < info.frameCount; i++) ends.add(decoder.nextFrame(frame));
      assertEquals(List.of(40, 160, 160, 235), ends);
    }
  }

  @Test
  void misuseIsRefusedClearly() throws IOException {
    ImageWriter writer = ImageIO.getImageWritersByFormatName("webp").next();
    IIOImage picture = new IIOImage(filled(BufferedImage.TYPE_INT_ARGB, 0), null, null);
    assertThrows(IllegalStateException.class, () -> writer.write(picture));
    writer.setOutput(ImageIO.createImageOutputStream(new ByteArrayOutputStream()));
    assertThrows(IllegalStateException.class, () -> writer.writeToSequence(picture, null));
    assertThrows(UnsupportedOperationException.class,
        () -> writer.write(new IIOImage(picture.getRenderedImage().getData(), null, null)));
    writer.prepareWriteSequence(null);
    writer.writeToSequence(picture, null);
    IIOException otherSize = assertThrows(IIOException.class,
        () -> writer.writeToSequence(new IIOImage(new BufferedImage(5, 5, BufferedImage.TYPE_INT_RGB), null, null),
            null));
    assertTrue(otherSize.getMessage().contains("does not fit"), otherSize.getMessage());
    writer.dispose();
    WebPImageMetadata timing = new WebPImageMetadata();
    assertThrows(IllegalArgumentException.class, () -> timing.setAttribute("durationMs", "-1"));
    assertThrows(IllegalArgumentException.class, () -> timing.setAttribute("durationMs", "soon"));
    assertThrows(IllegalArgumentException.class, () -> timing.setAttribute("x", "3"));
    IIOMetadataNode tooLong = new IIOMetadataNode("WebPStream");
    tooLong.setAttribute("loopCount", "65536");
    WebPStreamMetadata stream = new WebPStreamMetadata();
    assertThrows(IIOInvalidTreeException.class, () -> stream.mergeTree(stream.getNativeMetadataFormatName(), tooLong));
    assertEquals(0, stream.loopCount());
    WebPImageWriteParam param = new WebPImageWriteParam(null);
    param.setMaxBytes(60);
    IIOException tooSmall = assertThrows(IIOException.class,
        () -> writeStill(filled(BufferedImage.TYPE_INT_ARGB, 0), param));
    assertTrue(tooSmall.getMessage().contains("even quality 0 takes"), tooSmall.getMessage());
  }
}
