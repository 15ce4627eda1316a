package com.brackwell.tessary.cli;

import com.brackwell.tessary.AnimationEncoder;
import com.brackwell.tessary.EncodeOptions;
import com.brackwell.tessary.GifConverter;
import com.brackwell.tessary.RetainedFrame;
import com.brackwell.tessary.Tessary;
import com.brackwell.tessary.WebPFrame;
import com.brackwell.tessary.WebPInfo;
import com.brackwell.tessary.imageio.WebPImageMetadata;
import com.brackwell.tessary.imageio.WebPImageWriteParam;
import com.brackwell.tessary.imageio.WebPImageWriter;
import com.brackwell.tessary.imageio.WebPStreamMetadata;
import java.awt.image.BufferedImage;
import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.util.List;
import java.util.concurrent.Callable;
import javax.imageio.IIOImage;
import javax.imageio.ImageIO;
import javax.imageio.ImageWriteParam;
import javax.imageio.stream.ImageOutputStream;
import javax.imageio.stream.MemoryCacheImageOutputStream;
import picocli.CommandLine.Command;
import picocli.CommandLine.ITypeConverter;
import picocli.CommandLine.Option;
import picocli.CommandLine.Parameters;
import picocli.CommandLine.ParentCommand;
import picocli.CommandLine.TypeConversionException;

@Command(
    name = "encode",
    customSynopsis = "tessary " + EncodeCommand.SYNOPSIS,
    description = {
      "one picture makes a still, several make an animation, and an animated",
      "WebP is encoded again frame by frame, with its durations and loop",
      "count and its ICC, EXIF and XMP metadata (--strip-metadata drops",
      "them); a GIF, animated or not, converts as gif2webp converts it:",
      "lossless unless --lossy, with its own durations, loop count, ICC",
      "profile and XMP; other pictures are what javax.imageio reads (PNG,",
      "JPEG, BMP); lossy at quality Q (default 75) unless --lossless;",
      "--resize WxH encodes a WebP again at a smaller size;",
      "--max-size the largest quality whose file takes at most BYTES;",
      "- for the one picture reads standard input, for OUT.webp writes",
      "standard output"
    })
final class EncodeCommand implements Callable<Integer> {
  static final String SYNOPSIS =
      "encode FRAME.png... OUT.webp [--duration MS] [--loop N] [--lossless | --lossy] [--quality Q]"
          + " [--max-size BYTES] [--resize WxH] [--strip-metadata]";
  // WebP's own limit on a side.
  private static final int MAX_SIDE = 16383;

  @ParentCommand TessaryCli cli;

  @Parameters(arity = "2..*", paramLabel = "FRAME.png... OUT.webp", hideParamSyntax = true,
      description = "the pictures, then the WebP file")
  List<Path> paths;

  @Option(names = "--quality", paramLabel = "Q", converter = Quality.class,
      description = "lossy: 0 (smallest) to 100 (best); lossless: effort, 0 to 100; default 75")
  float quality = 75;

  @Option(names = "--lossless", description = "lossless pictures")
  boolean lossless;

  @Option(names = "--lossy", description = "lossy pictures: the default but for a GIF, as gif2webp -lossy")
  boolean lossy;

  @Option(names = "--strip-metadata", description = "leave out a WebP's ICC, EXIF and XMP metadata, a GIF's ICC and XMP")
  boolean stripMetadata;

  @Option(names = "--duration", paramLabel = "MS", converter = Duration.class,
      description = "how long each frame shows, default 100 ms (an animated WebP keeps its own)")
  Integer duration;

  @Option(names = "--loop", paramLabel = "N", converter = LoopCount.class,
      description = "passes an animation plays, 0 for ever (default; an animated WebP keeps its own)")
  Integer loop;

  @Option(names = "--max-size", paramLabel = "BYTES", converter = MaxSize.class,
      description = "the largest quality whose file takes at most BYTES")
  long maxSize;

  @Option(names = "--resize", paramLabel = "WxH", converter = FrameSize.Converter.class,
      description = "a WebP encoded again at this size, no larger than its own")
  FrameSize resize;

  /** A quality from 0 to 100. */
  static final class Quality implements ITypeConverter<Float> {
    @Override
    public Float convert(String value) {
      try {
        float quality = Float.parseFloat(value);
        if (quality >= 0 && quality <= 100) return quality;
      } catch (NumberFormatException e) {
        // Reported below like any other bad value.
      }
      throw new TypeConversionException("bad quality '" + value + "': give a number from 0 to 100");
    }
  }

  static final class Duration extends WholeNumber {
    Duration() {
      super("--duration", 0, 0xFFFFFF);
    }
  }

  static final class LoopCount extends WholeNumber {
    LoopCount() {
      super("--loop", 0, 65535);
    }
  }

  /** A number of bytes, 1 or more. */
  static final class MaxSize implements ITypeConverter<Long> {
    @Override
    public Long convert(String value) {
      try {
        long bytes = Long.parseLong(value);
        if (bytes >= 1) return bytes;
      } catch (NumberFormatException e) {
        // Reported below like any other bad value.
      }
      throw new TypeConversionException("--max-size takes a number of bytes, 1 or more, not '" + value + "'");
    }
  }

  @Override
  public Integer call() throws CliError {
    List<Path> inputs = paths.subList(0, paths.size() - 1);
    Path output = paths.get(paths.size() - 1);
    if (inputs.size() > 1 && inputs.stream().anyMatch(ImageFiles::isStandardStream)) {
      throw CliError.usage("- reads standard input for one picture only");
    }
    if (lossless && lossy) throw CliError.usage("--lossless and --lossy exclude each other");
    EncodeOptions.Builder options = EncodeOptions.builder().quality(quality).lossless(lossless).maxBytes(maxSize);
    if (resize != null && inputs.size() > 1) throw CliError.usage("--resize takes one WebP image");
    if (loop != null) options.loopCount(loop);
    byte[] first = ImageFiles.read(inputs.get(0), cli.in);
    if (resize != null && !isWebP(first)) throw CliError.usage("--resize takes a WebP image");
    Encoded encoded;
    if (inputs.size() == 1 && isGif(first)) {
      encoded = convertGif(inputs.get(0), first, options.lossless(!lossy).build());
    } else if (inputs.size() == 1 && isWebP(first)) {
      encoded = reencode(inputs.get(0), first, options);
    } else {
      encoded = encodePictures(inputs, first);
    }
    ImageFiles.writeWhole(encoded.bytes, output, cli.out);
    (ImageFiles.isStandardStream(output) ? cli.err : cli.out)
        .printf("%s: %d bytes, %s%n", output, encoded.bytes.length, encoded.summary);
    return 0;
  }

  /** A WebP file's bytes, and what they hold in words. */
  private record Encoded(byte[] bytes, String summary) {}

  /**
   * Pictures that javax.imageio reads, encoded through Tessary's own ImageIO writer, which takes
   * their samples as image files store them: one makes a still, several an animation.
   */
  private Encoded encodePictures(List<Path> inputs, byte[] firstBytes) throws CliError {
    WebPImageWriter writer = new WebPImageWriter(null);
    WebPImageWriteParam param = writer.getDefaultWriteParam();
    param.setCompressionMode(ImageWriteParam.MODE_EXPLICIT);
    param.setCompressionType(lossless ? WebPImageWriteParam.LOSSLESS : WebPImageWriteParam.LOSSY);
    param.setCompressionQuality(quality / 100);
    param.setMaxBytes(maxSize);
    ByteArrayOutputStream file = new ByteArrayOutputStream();
    Path input = inputs.get(0);
    try (ImageOutputStream out = new MemoryCacheImageOutputStream(file)) {
      writer.setOutput(out);
      BufferedImage first = picture(input, firstBytes);
      if (inputs.size() == 1) {
        writer.write(null, new IIOImage(first, null, null), param);
        out.flush();
        return new Encoded(file.toByteArray(), first.getWidth() + " x " + first.getHeight() + ", " + settings(lossless));
      }
      WebPStreamMetadata animation = new WebPStreamMetadata();
      animation.setAttribute("loopCount", Integer.toString(loop == null ? 0 : loop));
      WebPImageMetadata frame = new WebPImageMetadata();
      frame.setAttribute("durationMs", Integer.toString(duration == null ? 100 : duration));
      writer.prepareWriteSequence(animation);
      // One picture read at a time; the encoder keeps what it needs of each.
      for (int i = 0; i < inputs.size(); i++) {
        input = inputs.get(i);
        BufferedImage picture = i == 0 ? first : picture(input, ImageFiles.read(input, cli.in));
        if (picture.getWidth() != first.getWidth() || picture.getHeight() != first.getHeight()) {
          throw CliError.failure(input + ": " + picture.getWidth() + " x " + picture.getHeight()
              + ", but the first frame is " + first.getWidth() + " x " + first.getHeight());
        }
        writer.writeToSequence(new IIOImage(picture, null, frame), param);
      }
      writer.endWriteSequence();
      out.flush();
      return new Encoded(file.toByteArray(),
          animationSummary(inputs.size(), first.getWidth(), first.getHeight(), lossless));
    } catch (IOException e) {
      throw CliError.failure(input + ": " + e.getMessage());
    } finally {
      writer.dispose();
    }
  }

  /** A GIF converted as gif2webp converts it, with its own durations and loop count. */
  private Encoded convertGif(Path input, byte[] gif, EncodeOptions options) throws CliError {
    if (duration != null || loop != null) {
      throw CliError.usage("a GIF keeps its own durations and loop count: leave out --duration and --loop");
    }
    byte[] webp;
    try {
      webp = GifConverter.toWebP(gif, options, !stripMetadata);
    } catch (IOException e) {
      throw CliError.failure(input + ": " + e.getMessage());
    }
    try (Tessary converted = ImageFiles.open(input, webp)) {
      WebPInfo info = converted.info();
      return new Encoded(webp, "from a GIF, "
          + animationSummary(info.frameCount, info.canvasWidth, info.canvasHeight, options.lossless()));
    }
  }

  /** The frames of a WebP as the decoder composes them, encoded again. */
  private Encoded reencode(Path input, byte[] bytes, EncodeOptions.Builder options) throws CliError {
    try (Tessary decoder = ImageFiles.open(input, bytes)) {
      WebPInfo info = decoder.info();
      if (loop == null) options.loopCount(info.loopCount);
      if (resize != null) resize.applyTo(decoder, info, input);
      ByteBuffer frame = Tessary.allocateFrameBuffer(info);
      // The encoder copies each frame: only what changed is written again.
      RetainedFrame pixels = RetainedFrame.of(frame);
      try (AnimationEncoder encoder = new AnimationEncoder(info.canvasWidth, info.canvasHeight, options.build())) {
        if (!stripMetadata) encoder.setMetadata(decoder.iccProfile(), decoder.exifMetadata(), decoder.xmpMetadata());
        // Each frame's own duration, from the file: end times stop at the
        // largest int, so their differences would not give it.
        for (WebPFrame timing : decoder.frameTable()) {
          decoder.nextFrameInto(pixels);
          encoder.addFrame(frame, duration != null ? duration : timing.durationMs());
        }
        return new Encoded(encoder.finishToBytes(),
            animationSummary(info.frameCount, info.canvasWidth, info.canvasHeight, lossless));
      } catch (IOException | IllegalArgumentException e) {
        // libwebp's refusals of the picture (a side over 16383) too.
        throw CliError.failure(input + ": " + e.getMessage());
      }
    }
  }

  private String animationSummary(int frames, int width, int height, boolean losslessFrames) {
    return (frames == 1 ? "1 frame of " : frames + " frames of ") + width + " x " + height + ", "
        + settings(losslessFrames);
  }

  private String settings(boolean losslessPictures) {
    String amount = quality == Math.rint(quality) ? Integer.toString((int) quality) : Float.toString(quality);
    return losslessPictures ? "lossless, effort " + amount
        : maxSize > 0 ? "at most " + maxSize + " bytes" : "quality " + amount;
  }

  private static boolean isGif(byte[] bytes) {
    return bytes.length >= 6 && new String(bytes, 0, 4, StandardCharsets.ISO_8859_1).equals("GIF8");
  }

  private static boolean isWebP(byte[] bytes) {
    return bytes.length >= 12
        && new String(bytes, 0, 4, StandardCharsets.ISO_8859_1).equals("RIFF")
        && new String(bytes, 8, 4, StandardCharsets.ISO_8859_1).equals("WEBP");
  }

  private static BufferedImage picture(Path input, byte[] bytes) throws CliError {
    BufferedImage image;
    try {
      image = ImageIO.read(new ByteArrayInputStream(bytes));
    } catch (IOException e) {
      throw CliError.failure(input + ": cannot read: " + e.getMessage());
    }
    if (image == null) throw CliError.failure(input + ": not an image that can be read (PNG, JPEG, GIF, BMP)");
    if (image.getWidth() > MAX_SIDE || image.getHeight() > MAX_SIDE) {
      throw CliError.failure(input + ": libwebp cannot encode a side over " + MAX_SIDE + " pixels");
    }
    return image;
  }
}
