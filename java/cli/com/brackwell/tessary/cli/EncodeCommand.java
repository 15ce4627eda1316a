package com.brackwell.tessary.cli;

import com.brackwell.tessary.AnimationEncoder;
import com.brackwell.tessary.EncodeOptions;
import com.brackwell.tessary.GifConverter;
import com.brackwell.tessary.StillEncoder;
import com.brackwell.tessary.Tessary;
import com.brackwell.tessary.WebPFrame;
import com.brackwell.tessary.WebPInfo;
import java.awt.image.BufferedImage;
import java.io.ByteArrayInputStream;
import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.util.List;
import java.util.concurrent.Callable;
import javax.imageio.ImageIO;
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

  @Parameters(arity = "2..*", paramLabel = "FRAME.png... OUT.webp", description = "the pictures, then the WebP file")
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
    Encoded encoded;
    if (inputs.size() == 1) {
      Path input = inputs.get(0);
      byte[] bytes = ImageFiles.read(input, cli.in);
      if (resize != null && !isWebP(bytes)) throw CliError.usage("--resize takes a WebP image");
      if (isGif(bytes)) {
        encoded = convertGif(input, bytes, options.lossless(!lossy).build());
      } else if (isWebP(bytes)) {
        encoded = reencode(input, bytes, options);
      } else {
        encoded = encodeStill(input, Picture.of(input, bytes), options.build());
      }
    } else {
      encoded = encodeAnimation(inputs, options.build());
    }
    ImageFiles.writeWhole(encoded.bytes, output, cli.out);
    (ImageFiles.isStandardStream(output) ? cli.err : cli.out)
        .printf("%s: %d bytes, %s%n", output, encoded.bytes.length, encoded.summary);
    return 0;
  }

  /** A WebP file's bytes, and what they hold in words. */
  private record Encoded(byte[] bytes, String summary) {}

  /** A picture that javax.imageio read, as the straight-alpha RGBA bytes that the encoders take. */
  private record Picture(ByteBuffer rgba, int width, int height) {
    static Picture of(Path input, byte[] bytes) throws CliError {
      BufferedImage image;
      try {
        image = ImageIO.read(new ByteArrayInputStream(bytes));
      } catch (IOException e) {
        throw CliError.failure(input + ": cannot read: " + e.getMessage());
      }
      if (image == null) throw CliError.failure(input + ": not an image that can be read (PNG, JPEG, GIF, BMP)");
      int width = image.getWidth();
      int height = image.getHeight();
      if (width > MAX_SIDE || height > MAX_SIDE) {
        throw CliError.failure(input + ": libwebp cannot encode a side over " + MAX_SIDE + " pixels");
      }
      ByteBuffer rgba = ByteBuffer.allocateDirect(width * height * 4);
      int[] row = new int[width];
      for (int y = 0; y < height; y++) {
        image.getRGB(0, y, width, 1, row, 0, width);
        for (int argb : row) {
          rgba.put((byte) (argb >> 16)).put((byte) (argb >> 8)).put((byte) argb).put((byte) (argb >>> 24));
        }
      }
      rgba.flip();
      return new Picture(rgba, width, height);
    }
  }

  private Encoded encodeStill(Path input, Picture picture, EncodeOptions options) throws CliError {
    try {
      return new Encoded(StillEncoder.encodeToBytes(picture.rgba, picture.width, picture.height, options),
          picture.width + " x " + picture.height + ", " + settings(lossless));
    } catch (IOException e) {
      throw CliError.failure(input + ": " + e.getMessage());
    }
  }

  private Encoded encodeAnimation(List<Path> inputs, EncodeOptions options) throws CliError {
    int frameDuration = duration == null ? 100 : duration;
    Picture first = picture(inputs.get(0));
    try (AnimationEncoder encoder = new AnimationEncoder(first.width, first.height, options)) {
      encoder.addFrame(first.rgba, frameDuration);
      // One picture in memory at a time besides the encoder's frames.
      for (Path input : inputs.subList(1, inputs.size())) {
        Picture picture = picture(input);
        if (picture.width != first.width || picture.height != first.height) {
          throw CliError.failure(input + ": " + picture.width + " x " + picture.height
              + ", but the first frame is " + first.width + " x " + first.height);
        }
        encoder.addFrame(picture.rgba, frameDuration);
      }
      return new Encoded(encoder.finishToBytes(), animationSummary(inputs.size(), first.width, first.height, lossless));
    } catch (IOException e) {
      throw CliError.failure(e.getMessage());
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
      try (AnimationEncoder encoder = new AnimationEncoder(info.canvasWidth, info.canvasHeight, options.build())) {
        if (!stripMetadata) encoder.setMetadata(decoder.iccProfile(), decoder.exifMetadata(), decoder.xmpMetadata());
        // Each frame's own duration, from the file: end times stop at the
        // largest int, so their differences would not give it.
        for (WebPFrame timing : decoder.frameTable()) {
          decoder.nextFrame(frame);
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

  private Picture picture(Path input) throws CliError {
    return Picture.of(input, ImageFiles.read(input, cli.in));
  }
}
