package com.brackwell.tessary.cli;

import android.graphics.Bitmap;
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
import java.nio.file.Files;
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
    Output file = new Output(output);
    String summary;
    if (inputs.size() == 1) {
      byte[] bytes = ImageFiles.read(inputs.get(0), cli.in);
      if (resize != null && !isWebP(bytes)) throw CliError.usage("--resize takes a WebP image");
      if (isGif(bytes)) {
        summary = convertGif(inputs.get(0), bytes, file, options.lossless(!lossy).build());
      } else {
        summary = isWebP(bytes) ? reencode(inputs.get(0), bytes, file, options)
            : encodeStill(image(inputs.get(0), bytes), file, options.build());
      }
    } else {
      summary = encodeAnimation(inputs, file, options.build());
    }
    file.writeStandardOutput();
    (file.isStandardOutput() ? cli.err : cli.out).printf("%s: %d bytes, %s%n", output, file.size(), summary);
    return 0;
  }

  /**
   * Where the encoded file goes: a path, which the library writes whole, or standard output, which
   * takes the bytes once they are all encoded.
   */
  private final class Output {
    private final Path path;
    private byte[] bytes;

    Output(Path path) {
      this.path = path;
    }

    boolean isStandardOutput() {
      return ImageFiles.isStandardStream(path);
    }

    void still(Bitmap bitmap, EncodeOptions options) throws IOException {
      if (isStandardOutput()) {
        bytes = StillEncoder.encodeToBytes(bitmap, options);
      } else {
        StillEncoder.encode(bitmap, path.toString(), options);
      }
    }

    void gif(byte[] gif, EncodeOptions options, boolean keepMetadata) throws IOException {
      if (isStandardOutput()) {
        bytes = GifConverter.toWebP(gif, options, keepMetadata);
      } else {
        GifConverter.toWebP(gif, path.toString(), options, keepMetadata);
      }
    }

    /** The encoded file's bytes, read back when the library wrote them. */
    byte[] bytes() throws CliError {
      if (bytes != null) return bytes;
      try {
        return Files.readAllBytes(path);
      } catch (IOException e) {
        throw CliError.failure("cannot read back " + path + ": " + ImageFiles.reason(e));
      }
    }

    void animation(AnimationEncoder encoder) throws IOException {
      if (isStandardOutput()) {
        bytes = encoder.finishToBytes();
      } else {
        encoder.finish(path.toString());
      }
    }

    long size() throws CliError {
      if (bytes != null) return bytes.length;
      try {
        return Files.size(path);
      } catch (IOException e) {
        throw CliError.failure("cannot read back " + path + ": " + ImageFiles.reason(e));
      }
    }

    void writeStandardOutput() throws CliError {
      if (bytes == null) return;
      cli.out.write(bytes, 0, bytes.length);
      cli.out.flush();
      // A PrintStream keeps its write errors to itself.
      if (cli.out.checkError()) throw CliError.failure(TessaryCli.STANDARD_OUTPUT_LOST);
    }
  }

  private String encodeStill(BufferedImage image, Output output, EncodeOptions options) throws CliError {
    try {
      output.still(toBitmap(image), options);
    } catch (IOException e) {
      throw CliError.failure(e.getMessage());
    }
    return image.getWidth() + " x " + image.getHeight() + ", " + settings();
  }

  private String encodeAnimation(List<Path> inputs, Output output, EncodeOptions options) throws CliError {
    int frameDuration = duration == null ? 100 : duration;
    BufferedImage first = read(inputs.get(0));
    try (AnimationEncoder encoder = new AnimationEncoder(first.getWidth(), first.getHeight(), options)) {
      encoder.addFrame(toBitmap(first), frameDuration);
      // One frame in memory at a time; nothing is written before the last
      // frame is in.
      for (Path input : inputs.subList(1, inputs.size())) {
        BufferedImage image = read(input);
        if (image.getWidth() != first.getWidth() || image.getHeight() != first.getHeight()) {
          throw CliError.failure(input + ": " + image.getWidth() + " x " + image.getHeight()
              + ", but the first frame is " + first.getWidth() + " x " + first.getHeight());
        }
        encoder.addFrame(toBitmap(image), frameDuration);
      }
      output.animation(encoder);
    } catch (IOException e) {
      throw CliError.failure(e.getMessage());
    }
    return animationSummary(inputs.size(), first.getWidth(), first.getHeight());
  }

  /** A GIF converted as gif2webp converts it, with its own durations and loop count. */
  private String convertGif(Path input, byte[] gif, Output output, EncodeOptions options) throws CliError {
    if (duration != null || loop != null) {
      throw CliError.usage("a GIF keeps its own durations and loop count: leave out --duration and --loop");
    }
    try {
      output.gif(gif, options, !stripMetadata);
    } catch (IOException e) {
      throw CliError.failure(input + ": " + e.getMessage());
    }
    WebPInfo info = new WebPInfo();
    try (Tessary converted = new Tessary()) {
      converted.initialize(output.bytes(), info);
    }
    return "from a GIF, " + animationSummary(info.frameCount, info.canvasWidth, info.canvasHeight, options.lossless());
  }

  /** The frames of an animated WebP as the decoder composes them, encoded again. */
  private String reencode(Path input, byte[] bytes, Output output, EncodeOptions.Builder options) throws CliError {
    try (Tessary decoder = new Tessary()) {
      WebPInfo info = new WebPInfo();
      decoder.initialize(bytes, info);
      if (info.canvasWidth == 0) throw CliError.failure(input + ": not a WebP image");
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
        output.animation(encoder);
      } catch (IOException | IllegalArgumentException e) {
        // libwebp's refusals of the picture (a side over 16383) too.
        throw CliError.failure(input + ": " + e.getMessage());
      }
      return animationSummary(info.frameCount, info.canvasWidth, info.canvasHeight);
    }
  }

  private String animationSummary(int frames, int width, int height) {
    return animationSummary(frames, width, height, lossless);
  }

  private String animationSummary(int frames, int width, int height, boolean losslessFrames) {
    return (frames == 1 ? "1 frame of " : frames + " frames of ") + width + " x " + height + ", "
        + settings(losslessFrames);
  }

  private String settings() {
    return settings(lossless);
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

  private BufferedImage read(Path input) throws CliError {
    return image(input, ImageFiles.read(input, cli.in));
  }

  private static BufferedImage image(Path input, byte[] bytes) throws CliError {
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

  /** Straight-alpha RGBA pixels of the image in a bitmap, without premultiplying them. */
  static Bitmap toBitmap(BufferedImage image) {
    int width = image.getWidth();
    int height = image.getHeight();
    Bitmap bitmap = Bitmap.createBitmap(width, height, Bitmap.Config.ARGB_8888);
    bitmap.setPremultiplied(false);
    ByteBuffer rgba = ByteBuffer.allocate(bitmap.getByteCount());
    int[] row = new int[width];
    for (int y = 0; y < height; y++) {
      image.getRGB(0, y, width, 1, row, 0, width);
      for (int argb : row) {
        rgba.put((byte) (argb >> 16)).put((byte) (argb >> 8)).put((byte) argb).put((byte) (argb >>> 24));
      }
    }
    rgba.flip();
    bitmap.copyPixelsFromBuffer(rgba);
    return bitmap;
  }
}
