package com.brackwell.tessary.bench;

import static com.brackwell.tessary.bench.Benchmark.duration;
import static com.brackwell.tessary.bench.Benchmark.sideBySide;

import com.brackwell.tessary.EncodeOptions;
import com.brackwell.tessary.StillEncoder;
import com.brackwell.tessary.Tessary;
import com.brackwell.tessary.WebPInfo;
import com.brackwell.tessary.imageio.WebPImageWriteParam;
import java.awt.image.BufferedImage;
import java.awt.image.DataBufferInt;
import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.UncheckedIOException;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Iterator;
import java.util.List;
import javax.imageio.IIOImage;
import javax.imageio.ImageIO;
import javax.imageio.ImageReadParam;
import javax.imageio.ImageReader;
import javax.imageio.ImageWriteParam;
import javax.imageio.ImageWriter;
import javax.imageio.spi.IIORegistry;
import javax.imageio.spi.ImageReaderSpi;
import javax.imageio.stream.ImageInputStream;
import javax.imageio.stream.MemoryCacheImageOutputStream;

/**
 * The ImageIO plugin against Tessary's own road (decoding into a ByteBuffer and converting it to
 * a BufferedImage; converting a BufferedImage to RGBA and encoding it) and against TwelveMonkeys'
 * pure-Java WebP reader, when it is on the class path: {@code Benchmark --imageio WORKLOAD_DIR}.
 */
final class ImageIOBenchmark {
  private ImageIOBenchmark() {}

  static List<String> rows(Path dir) throws IOException {
    ImageReaderSpi twelveMonkeys = takeOutTwelveMonkeys();
    List<String> rows = new ArrayList<>();
    rows.add(String.format("%-46s %10s %10s %10s %8s %8s", "through javax.imageio", "ImageIO", "own road",
        "12monkeys", "IIO/own", "12m/IIO"));
    for (String still : List.of("photo-4000x3000.webp", "lossless-1000x1000.webp")) {
      byte[] bytes = Files.readAllBytes(dir.resolve(still));
      List<Runnable> roads = new ArrayList<>(List.of(() -> imageIoRead(bytes), () -> ownImage(bytes)));
      if (twelveMonkeys != null) roads.add(() -> readAll(twelveMonkeys, bytes, 1));
      rows.add(row(still + ", ImageIO.read", sideBySide(roads, 3), twelveMonkeys != null));
    }
    for (String animation : List.of("pan-480x270.webp", "scene-1920x1080.webp")) {
      byte[] bytes = Files.readAllBytes(dir.resolve(animation));
      int frames = framesOf(bytes);
      List<Runnable> roads = new ArrayList<>(List.of(() -> readAll(null, bytes, frames), () -> ownFrames(bytes)));
      if (twelveMonkeys != null) roads.add(() -> readAll(twelveMonkeys, bytes, frames));
      rows.add(row(animation + ", read(i) of " + frames + " frames", sideBySide(roads, 3), twelveMonkeys != null));
    }
    for (String still : List.of("photo-4000x3000.webp", "lossless-1000x1000.webp")) {
      boolean lossless = still.startsWith("lossless");
      BufferedImage image = ownImage(Files.readAllBytes(dir.resolve(still)));
      List<Runnable> roads = List.of(() -> imageIoWrite(image, lossless), () -> ownWrite(image, lossless));
      rows.add(row(still + (lossless ? ", write lossless" : ", write lossy"), sideBySide(roads, 3), false));
    }
    return rows;
  }

  private static String row(String title, Benchmark.Timings m, boolean withTwelveMonkeys) {
    return String.format("%-46s %10s %10s %10s %8.3f %8s", title, duration(m.time(0)), duration(m.time(1)),
        withTwelveMonkeys ? duration(m.time(2)) : "-", m.ratio(0, 1),
        withTwelveMonkeys ? String.format("%.1f", m.ratio(2, 0)) : "-");
  }

  /** TwelveMonkeys' WebP reader, deregistered so that ImageIO.read finds Tessary's; null when absent. */
  private static ImageReaderSpi takeOutTwelveMonkeys() {
    IIORegistry registry = IIORegistry.getDefaultInstance();
    Iterator<ImageReaderSpi> providers = registry.getServiceProviders(ImageReaderSpi.class, true);
    while (providers.hasNext()) {
      ImageReaderSpi provider = providers.next();
      if (provider.getClass().getName().startsWith("com.twelvemonkeys")
          && List.of(provider.getFormatNames()).contains("webp")) {
        registry.deregisterServiceProvider(provider, ImageReaderSpi.class);
        return provider;
      }
    }
    return null;
  }

  private static void imageIoRead(byte[] bytes) {
    try {
      ImageIO.read(new ByteArrayInputStream(bytes));
    } catch (IOException e) {
      throw new UncheckedIOException(e);
    }
  }

  /** Every frame in order through read(i), into one destination, by Tessary's reader or another's. */
  private static void readAll(ImageReaderSpi provider, byte[] bytes, int frames) {
    try (ImageInputStream in = ImageIO.createImageInputStream(new ByteArrayInputStream(bytes))) {
      ImageReader reader = provider == null ? ImageIO.getImageReadersByFormatName("webp").next()
          : provider.createReaderInstance();
      reader.setInput(in, true, true);
      ImageReadParam param = reader.getDefaultReadParam();
      BufferedImage destination = null;
      for (int i = 0; i < frames; i++) {
        if (destination != null) param.setDestination(destination);
        destination = reader.read(i, param);
      }
      reader.dispose();
    } catch (IOException e) {
      throw new UncheckedIOException(e);
    }
  }

  private static int framesOf(byte[] bytes) {
    try (Tessary decoder = new Tessary()) {
      WebPInfo info = new WebPInfo();
      decoder.initialize(bytes, info);
      return info.frameCount;
    }
  }

  /** Tessary's own road for a still: into a ByteBuffer, then into a new image. */
  static BufferedImage ownImage(byte[] bytes) {
    try (Tessary decoder = new Tessary()) {
      WebPInfo info = new WebPInfo();
      decoder.initialize(bytes, info);
      ByteBuffer frame = Tessary.allocateFrameBuffer(info);
      decoder.nextFrame(frame);
      BufferedImage image = new BufferedImage(info.canvasWidth, info.canvasHeight, BufferedImage.TYPE_INT_ARGB);
      toImage(frame, image);
      return image;
    }
  }

  /** Tessary's own road for an animation: every frame into a ByteBuffer, then into one image. */
  private static void ownFrames(byte[] bytes) {
    try (Tessary decoder = new Tessary()) {
      WebPInfo info = new WebPInfo();
      decoder.initialize(bytes, info);
      ByteBuffer frame = Tessary.allocateFrameBuffer(info);
      BufferedImage image = new BufferedImage(info.canvasWidth, info.canvasHeight, BufferedImage.TYPE_INT_ARGB);
      for (int i = 0; i < info.frameCount; i++) {
        decoder.nextFrame(frame);
        toImage(frame, image);
      }
    }
  }

  /** RGBA bytes into an int ARGB image, as a caller of the ByteBuffer road writes it. */
  private static void toImage(ByteBuffer rgba, BufferedImage image) {
    int[] pixels = ((DataBufferInt) image.getRaster().getDataBuffer()).getData();
    rgba.order(ByteOrder.BIG_ENDIAN).asIntBuffer().get(0, pixels);
    for (int i = 0; i < pixels.length; i++) pixels[i] = Integer.rotateRight(pixels[i], 8);
  }

  private static void imageIoWrite(BufferedImage image, boolean lossless) {
    ImageWriter writer = ImageIO.getImageWritersByFormatName("webp").next();
    try (MemoryCacheImageOutputStream out = new MemoryCacheImageOutputStream(new ByteArrayOutputStream())) {
      writer.setOutput(out);
      ImageWriteParam param = writer.getDefaultWriteParam();
      if (lossless) {
        param.setCompressionMode(ImageWriteParam.MODE_EXPLICIT);
        param.setCompressionType(WebPImageWriteParam.LOSSLESS);
      }
      writer.write(null, new IIOImage(image, null, null), param);
    } catch (IOException e) {
      throw new UncheckedIOException(e);
    } finally {
      writer.dispose();
    }
  }

  /** Tessary's own road for writing: the image's pixels as RGBA, then encoded. */
  private static void ownWrite(BufferedImage image, boolean lossless) {
    int width = image.getWidth();
    int height = image.getHeight();
    int[] pixels = ((DataBufferInt) image.getRaster().getDataBuffer()).getData();
    ByteBuffer rgba = ByteBuffer.allocateDirect(width * height * 4);
    for (int argb : pixels) rgba.putInt(Integer.rotateLeft(argb, 8));
    try {
      StillEncoder.encodeToBytes(rgba.flip(), width, height, EncodeOptions.builder().lossless(lossless).build());
    } catch (IOException e) {
      throw new UncheckedIOException(e);
    }
  }
}
