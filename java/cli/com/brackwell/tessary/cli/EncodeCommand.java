package com.brackwell.tessary.cli;

import com.brackwell.tessary.AnimationEncoder;
import com.brackwell.tessary.EncodeOptions;
import com.brackwell.tessary.EncodedWebP;
import com.brackwell.tessary.GifConverter;
import com.brackwell.tessary.RetainedFrame;
import com.brackwell.tessary.StillEncoder;
import com.brackwell.tessary.Tessary;
import com.brackwell.tessary.WebPFrame;
import com.brackwell.tessary.WebPInfo;
import com.brackwell.tessary.imageio.WebPImageMetadata;
import com.brackwell.tessary.imageio.WebPImageWriteParam;
import com.brackwell.tessary.imageio.WebPImageWriter;
import com.brackwell.tessary.imageio.WebPStreamMetadata;
import java.awt.image.BufferedImage;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.util.List;
import java.util.concurrent.Callable;
import javax.imageio.IIOImage;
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
      "JPEG, BMP), a PNG's or JPEG's ICC profile kept; lossy at quality Q",
      "(default 75) unless --lossless; the other settings are cwebp's,",
      "gif2webp's and img2webp's of the same names; --crop and --resize",
      "take any input (a still, a WebP one too, as cwebp -crop and",
      "-resize, larger or smaller; an animation through Tessary's",
      "compositor, smaller only); --max-size the largest quality whose",
      "file takes at most BYTES; - for the one picture reads standard",
      "input, for OUT.webp writes standard output"
    })
final class EncodeCommand implements Callable<Integer> {
  static final String SYNOPSIS =
      "encode FRAME.png... OUT.webp [--duration MS] [--loop N] [--lossless | --lossy] [--quality Q]"
          + " [--method M] [--preset NAME] [--alpha-q Q] [--near-lossless N] [--sharp-yuv] [--af] [--mt]"
          + " [--exact] [--kmin N --kmax N] [--mixed] [--min-size] [--max-size BYTES] [--crop WxH+X+Y]"
          + " [--resize WxH] [--strip-metadata]";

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
      description = "the size the pictures are encoded at (after --crop)")
  FrameSize resize;

  @Option(names = "--crop", paramLabel = "WxH+X+Y", converter = Crop.Converter.class,
      description = "only this rectangle of the pictures, W x H from column X, row Y")
  Crop crop;

  @Option(names = "--method", paramLabel = "M", converter = Method.class,
      description = "0 (fastest) to 6 (smallest file), default 4; cwebp -m")
  int method = 4;

  @Option(names = "--preset", paramLabel = "NAME", converter = PresetName.class,
      description = "default, picture, photo, drawing, icon or text; cwebp -preset")
  EncodeOptions.Preset preset;

  @Option(names = "--alpha-q", paramLabel = "Q", converter = Percent.AlphaQuality.class,
      description = "lossy: the alpha plane's quality, 0 to 100 (default); cwebp -alpha_q")
  int alphaQuality = 100;

  @Option(names = "--near-lossless", paramLabel = "N", converter = Percent.NearLossless.class,
      description = "lossless with near-lossless preprocessing, 0 (most) to 100 (none); cwebp -near_lossless")
  Integer nearLossless;

  @Option(names = "--sharp-yuv", description = "lossy: the sharper RGB to YUV conversion; cwebp -sharp_yuv")
  boolean sharpYuv;

  @Option(names = "--af", description = "lossy: the encoder chooses the filter strength; cwebp -af")
  boolean autofilter;

  @Option(names = "--mt", description = "more threads where libwebp can use them; cwebp -mt")
  boolean multithreaded;

  @Option(names = "--exact", description = "keep the colours under transparent pixels; cwebp -exact")
  boolean exact;

  @Option(names = "--kmin", paramLabel = "N", converter = KeyFrameDistance.class,
      description = "animations: the fewest frames between key frames; gif2webp -kmin")
  Integer kmin;

  @Option(names = "--kmax", paramLabel = "N", converter = KeyFrameDistance.class,
      description = "animations: the most frames between key frames; gif2webp -kmax")
  Integer kmax;

  @Option(names = "--mixed", description = "animations: each frame lossy or lossless, the smaller; gif2webp -mixed")
  boolean mixed;

  @Option(names = "--min-size", description = "animations: the smallest file, more slowly; gif2webp -min_size")
  boolean minSize;

  /** A rectangle to keep, WxH+X+Y. */
  record Crop(int width, int height, int x, int y) {
    static final class Converter implements ITypeConverter<Crop> {
      @Override
      public Crop convert(String value) {
        java.util.regex.Matcher parts = java.util.regex.Pattern.compile("(\\d{1,5})x(\\d{1,5})\\+(\\d{1,5})\\+(\\d{1,5})")
            .matcher(value);
        if (parts.matches()) {
          Crop crop = new Crop(Integer.parseInt(parts.group(1)), Integer.parseInt(parts.group(2)),
              Integer.parseInt(parts.group(3)), Integer.parseInt(parts.group(4)));
          if (crop.width >= 1 && crop.height >= 1) return crop;
        }
        throw new TypeConversionException("a crop is WIDTHxHEIGHT+X+Y, the sides 1 or more, not '" + value + "'");
      }
    }

    void requireWithin(int canvasWidth, int canvasHeight, Path input) throws CliError {
      if ((long) x + width > canvasWidth || (long) y + height > canvasHeight) {
        throw CliError.usage(input + " is " + canvasWidth + " x " + canvasHeight + ": the crop " + width + "x" + height
            + "+" + x + "+" + y + " does not lie within it");
      }
    }
  }

  static final class Method extends WholeNumber {
    Method() {
      super("--method", 0, 6);
    }
  }

  static final class KeyFrameDistance extends WholeNumber {
    KeyFrameDistance() {
      super("--kmin and --kmax", 0, Integer.MAX_VALUE);
    }
  }

  /** A setting from 0 to 100. */
  abstract static class Percent extends WholeNumber {
    Percent(String option) {
      super(option, 0, 100);
    }

    static final class AlphaQuality extends Percent {
      AlphaQuality() {
        super("--alpha-q");
      }
    }

    static final class NearLossless extends Percent {
      NearLossless() {
        super("--near-lossless");
      }
    }
  }

  /** One of libwebp's presets, by its name in cwebp. */
  static final class PresetName implements ITypeConverter<EncodeOptions.Preset> {
    @Override
    public EncodeOptions.Preset convert(String value) {
      for (EncodeOptions.Preset preset : EncodeOptions.Preset.values()) {
        if (preset.name().equalsIgnoreCase(value)) return preset;
      }
      throw new TypeConversionException("--preset takes default, picture, photo, drawing, icon or text, not '" + value + "'");
    }
  }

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
    if (nearLossless != null && lossy) throw CliError.usage("--near-lossless and --lossy exclude each other");
    if ((kmin == null) != (kmax == null)) throw CliError.usage("--kmin and --kmax come together");
    // cwebp's -near_lossless turns lossless on.
    if (nearLossless != null) lossless = true;
    EncodeOptions.Builder options = options();
    byte[] first = ImageFiles.read(inputs.get(0), cli.in);
    Encoded encoded;
    boolean reshaped = crop != null || resize != null;
    if (inputs.size() == 1 && isGif(first)) {
      EncodeOptions settings = options.lossless(!lossy).build();
      encoded = reshaped ? reencode(inputs.get(0), convertGif(inputs.get(0), first, lossless(settings)).bytes, options)
          : convertGif(inputs.get(0), first, settings);
    } else if (inputs.size() == 1 && isWebP(first) && reshaped && isStill(inputs.get(0), first)) {
      encoded = reshapeStill(inputs.get(0), first, options);
    } else if (inputs.size() == 1 && isWebP(first)) {
      encoded = reencode(inputs.get(0), first, options);
    } else if (inputs.size() > 1 && reshaped) {
      // An animation is composed whole first, then cropped and scaled as a WebP is.
      encoded = reencode(inputs.get(0), encodePictures(inputs, first, lossless(options.build())).bytes, options);
    } else {
      if (crop != null) options.crop(crop.x, crop.y, crop.width, crop.height);
      if (resize != null) options.resize(resize.width(), resize.height());
      encoded = encodePictures(inputs, first, options.build());
    }
    ImageFiles.writeWhole(encoded.bytes, output, cli.out);
    (ImageFiles.isStandardStream(output) ? cli.err : cli.out)
        .printf("%s: %d bytes, %s%n", output, encoded.bytes.length, encoded.summary);
    return 0;
  }

  /** A WebP file's bytes, and what they hold in words. */
  private record Encoded(byte[] bytes, String summary) {}

  /** The settings that the options ask for; values the library refuses are usage mistakes. */
  private EncodeOptions.Builder options() throws CliError {
    try {
      return requestedOptions();
    } catch (IllegalArgumentException refused) {
      throw CliError.usage(refused.getMessage());
    }
  }

  private EncodeOptions.Builder requestedOptions() {
    EncodeOptions.Builder options = EncodeOptions.builder().quality(quality).lossless(lossless).maxBytes(maxSize)
        .method(method).alphaQuality(alphaQuality).sharpYuv(sharpYuv).autofilter(autofilter)
        .multithreaded(multithreaded).exact(exact).allowMixed(mixed).minimizeSize(minSize);
    if (preset != null) options.preset(preset);
    if (nearLossless != null) options.nearLossless(nearLossless);
    if (kmin != null) options.keyFrameDistance(kmin, kmax);
    if (loop != null) options.loopCount(loop);
    return options;
  }

  /**
   * The same pictures, losslessly and with the colours under transparent pixels, for an animation
   * that is cropped or scaled after it is composed: nothing is lost before the real encode.
   */
  private static EncodeOptions lossless(EncodeOptions options) {
    return options.toBuilder().lossless(true).quality(0).method(0).exact(true).nearLossless(100).maxBytes(0)
        .allowMixed(false).minimizeSize(false).build();
  }

  /**
   * Pictures that javax.imageio reads, encoded through Tessary's own ImageIO writer, which takes
   * their samples as image files store them, with the first picture's ICC profile: one makes a
   * still, several an animation.
   */
  private Encoded encodePictures(List<Path> inputs, byte[] firstBytes, EncodeOptions options) throws CliError {
    WebPImageWriter writer = new WebPImageWriter(null);
    WebPImageWriteParam param = writer.getDefaultWriteParam();
    param.setEncodeOptions(options);
    ByteArrayOutputStream file = new ByteArrayOutputStream();
    Path input = inputs.get(0);
    try (ImageOutputStream out = new MemoryCacheImageOutputStream(file)) {
      writer.setOutput(out);
      Pictures.Picture first = Pictures.read(input, firstBytes);
      if (options.crops()) crop.requireWithin(first.image().getWidth(), first.image().getHeight(), input);
      WebPStreamMetadata chunks = new WebPStreamMetadata();
      if (!stripMetadata) chunks.setChunks(first.icc(), null, null);
      if (inputs.size() == 1) {
        writer.write(chunks, new IIOImage(first.image(), null, null), param);
        out.flush();
        byte[] bytes = file.toByteArray();
        try (Tessary written = ImageFiles.open(input, bytes)) {
          WebPInfo info = written.info();
          return new Encoded(bytes,
              info.canvasWidth + " x " + info.canvasHeight + ", " + settings(options.lossless(), writer.lastQuality()));
        }
      }
      chunks.setAttribute("loopCount", Integer.toString(loop == null ? 0 : loop));
      WebPImageMetadata frame = new WebPImageMetadata();
      frame.setAttribute("durationMs", Integer.toString(duration == null ? 100 : duration));
      writer.prepareWriteSequence(chunks);
      int width = first.image().getWidth();
      int height = first.image().getHeight();
      // One picture read at a time; the encoder keeps what it needs of each.
      for (int i = 0; i < inputs.size(); i++) {
        input = inputs.get(i);
        BufferedImage picture = i == 0 ? first.image() : Pictures.read(input, ImageFiles.read(input, cli.in)).image();
        if (picture.getWidth() != width || picture.getHeight() != height) {
          throw CliError.failure(input + ": " + picture.getWidth() + " x " + picture.getHeight()
              + ", but the first frame is " + width + " x " + height);
        }
        writer.writeToSequence(new IIOImage(picture, null, frame), param);
      }
      writer.endWriteSequence();
      out.flush();
      return new Encoded(file.toByteArray(),
          animationSummary(inputs.size(), width, height, options.lossless(), writer.lastQuality()));
    } catch (IOException | IllegalArgumentException e) {
      // libwebp's and the pixel budget's refusals of the picture too.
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
          + animationSummary(info.frameCount, info.canvasWidth, info.canvasHeight, options.lossless(), Float.NaN));
    }
  }

  private static boolean isStill(Path input, byte[] webp) throws CliError {
    try (Tessary decoder = ImageFiles.open(input, webp)) {
      return decoder.info().frameCount == 1;
    }
  }

  /**
   * A WebP still cropped and resized as cwebp does it (the same bytes): decoded whole to RGBA, then
   * cropped and scaled by libwebp's own view and rescaler, so that it may also grow.
   */
  private Encoded reshapeStill(Path input, byte[] webp, EncodeOptions.Builder options) throws CliError {
    try (Tessary decoder = ImageFiles.open(input, webp)) {
      WebPInfo info = decoder.info();
      if (crop != null) {
        crop.requireWithin(info.canvasWidth, info.canvasHeight, input);
        options.crop(crop.x, crop.y, crop.width, crop.height);
      }
      if (resize != null) options.resize(resize.width(), resize.height());
      if (!stripMetadata) options.metadata(decoder.iccProfile(), decoder.exifMetadata(), decoder.xmpMetadata());
      ByteBuffer rgba = Tessary.allocateFrameBuffer(info);
      decoder.nextFrame(rgba, info);
      ImageFiles.requireWhole(decoder, input, 1, 1);
      EncodedWebP encoded = StillEncoder.encodeToWebP(rgba, info.canvasWidth, info.canvasHeight, options.build());
      int width = resize != null ? resize.width() : crop != null ? crop.width : info.canvasWidth;
      int height = resize != null ? resize.height() : crop != null ? crop.height : info.canvasHeight;
      return new Encoded(encoded.bytes(), width + " x " + height + ", " + settings(lossless, encoded.quality()));
    } catch (IOException | IllegalArgumentException e) {
      throw CliError.failure(input + ": " + e.getMessage());
    }
  }

  /**
   * The frames of a WebP as the decoder composes them, encoded again: cropped to {@code --crop}
   * and scaled to {@code --resize} (a cropped picture is encoded losslessly first, then scaled).
   */
  private Encoded reencode(Path input, byte[] bytes, EncodeOptions.Builder options) throws CliError {
    if (crop != null && resize != null) {
      byte[] cropped = reencode(input, bytes, lossless(options.build()).toBuilder(), crop, null).bytes;
      return reencode(input, cropped, options, null, resize);
    }
    return reencode(input, bytes, options, crop, resize);
  }

  private Encoded reencode(Path input, byte[] bytes, EncodeOptions.Builder options, Crop cut, FrameSize size)
      throws CliError {
    try (Tessary decoder = ImageFiles.open(input, bytes)) {
      WebPInfo info = decoder.info();
      if (loop == null) options.loopCount(info.loopCount);
      if (cut != null) cut.requireWithin(info.canvasWidth, info.canvasHeight, input);
      if (size != null) size.applyTo(decoder, info, input);
      ByteBuffer frame = Tessary.allocateFrameBuffer(info);
      // The encoder copies each frame: only what changed is written again.
      RetainedFrame pixels = RetainedFrame.of(frame);
      int width = cut != null ? cut.width : info.canvasWidth;
      int height = cut != null ? cut.height : info.canvasHeight;
      ByteBuffer kept = cut != null ? ByteBuffer.allocateDirect(width * height * 4) : frame;
      try (AnimationEncoder encoder = new AnimationEncoder(width, height, options.build())) {
        if (!stripMetadata) encoder.setMetadata(decoder.iccProfile(), decoder.exifMetadata(), decoder.xmpMetadata());
        // Each frame's own duration, from the file: end times stop at the
        // largest int, so their differences would not give it.
        int number = 0;
        for (WebPFrame timing : decoder.frameTable()) {
          decoder.nextFrameInto(pixels);
          ImageFiles.requireWhole(decoder, input, ++number, info.frameCount);
          if (cut != null) copyRectangle(frame, info.canvasWidth, cut, kept);
          encoder.addFrame(kept, duration != null ? duration : timing.durationMs());
        }
        EncodedWebP encoded = encoder.finishToWebP();
        return new Encoded(encoded.bytes(), animationSummary(info.frameCount, width, height, lossless, encoded.quality()));
      } catch (IOException | IllegalArgumentException e) {
        // libwebp's refusals of the picture (a side over 16383) too.
        throw CliError.failure(input + ": " + e.getMessage());
      }
    }
  }

  /** The crop's rectangle of a frame of {@code frameWidth} RGBA pixels a row, into {@code into}. */
  private static void copyRectangle(ByteBuffer frame, int frameWidth, Crop cut, ByteBuffer into) {
    byte[] row = new byte[cut.width * 4];
    for (int y = 0; y < cut.height; y++) {
      frame.get(((cut.y + y) * frameWidth + cut.x) * 4, row);
      into.put(y * row.length, row);
    }
  }

  private String animationSummary(int frames, int width, int height, boolean losslessFrames, float chosen) {
    return (frames == 1 ? "1 frame of " : frames + " frames of ") + width + " x " + height + ", "
        + settings(losslessFrames, chosen);
  }

  /** The settings in words, with the quality that a size target chose ({@code chosen}; NaN for none known). */
  private String settings(boolean losslessPictures, float chosen) {
    String amount = amount(quality);
    if (losslessPictures) return "lossless, effort " + amount;
    if (maxSize <= 0) return "quality " + amount;
    return (Float.isNaN(chosen) || chosen < 0 ? "" : "quality " + amount(chosen) + ", ") + "at most " + maxSize + " bytes";
  }

  private static String amount(float value) {
    return value == Math.rint(value) ? Integer.toString((int) value) : Float.toString(value);
  }

  private static boolean isGif(byte[] bytes) {
    return bytes.length >= 6 && new String(bytes, 0, 4, StandardCharsets.ISO_8859_1).equals("GIF8");
  }

  private static boolean isWebP(byte[] bytes) {
    return bytes.length >= 12
        && new String(bytes, 0, 4, StandardCharsets.ISO_8859_1).equals("RIFF")
        && new String(bytes, 8, 4, StandardCharsets.ISO_8859_1).equals("WEBP");
  }
}
