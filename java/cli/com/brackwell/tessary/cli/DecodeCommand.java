package com.brackwell.tessary.cli;

import com.brackwell.tessary.RetainedFrame;
import com.brackwell.tessary.Tessary;
import com.brackwell.tessary.WebPInfo;
import com.brackwell.tessary.ImageRefusedException;
import java.io.IOException;
import java.io.PrintStream;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;
import java.util.concurrent.Callable;
import picocli.CommandLine.Command;
import picocli.CommandLine.ITypeConverter;
import picocli.CommandLine.Option;
import picocli.CommandLine.Parameters;
import picocli.CommandLine.ParentCommand;
import picocli.CommandLine.TypeConversionException;

@Command(
    name = "decode",
    customSynopsis = "tessary " + DecodeCommand.SYNOPSIS,
    description = {
      "writes every delivered frame as OUTDIR/frame-0001.png, ... and all",
      "frames of one pass as OUTDIR/contact-sheet.png; one pass unless",
      "--passes N asks for more, or --all-passes for as many as the",
      "image's loop count (not for endless animations); --frames FROM-TO",
      "(or N) only frames FROM to TO of the first pass, counted from 1;",
      "frames an earlier decode left in OUTDIR are removed; --size WxH",
      "(or --width W, keeping the aspect ratio) decodes at a smaller size;",
      "an OUT.png instead of OUTDIR writes one picture: a still's, or",
      "frame N of an animation with --frames N; IMAGE - reads standard input",
      "and writes each frame as soon as its bytes have come (one pass)"
    })
final class DecodeCommand implements Callable<Integer> {
  static final String SYNOPSIS =
      "decode IMAGE.webp OUTDIR [--passes N | --all-passes | --frames FROM-TO] [--size WxH | --width W]";

  @ParentCommand TessaryCli cli;

  @Parameters(index = "0", paramLabel = "IMAGE.webp", description = "the WebP image")
  Path image;

  @Parameters(index = "1", paramLabel = "OUTDIR",
      description = "the folder for the PNG files, made if missing, or one OUT.png")
  Path outDir;

  @Option(names = "--passes", paramLabel = "N", converter = PassCount.class, description = "passes to decode, 1 or more")
  Integer passes;

  @Option(names = "--all-passes", description = "as many passes as the loop count asks")
  boolean allPasses;

  @Option(names = "--frames", paramLabel = "FROM-TO", converter = FrameRange.Converter.class,
      description = "only these frames of the first pass, from 1")
  FrameRange frames;

  @Option(names = "--size", paramLabel = "WxH", converter = FrameSize.Converter.class,
      description = "frames and contact sheet at this size, no larger than the image")
  FrameSize size;

  @Option(names = "--width", paramLabel = "W", converter = TargetWidth.class,
      description = "frames this wide, the height keeping the aspect ratio")
  Integer width;

  /** A width of 1 or more. */
  static final class TargetWidth extends WholeNumber {
    TargetWidth() {
      super("--width", 1, Integer.MAX_VALUE);
    }
  }

  /** Frames FROM to TO, counted from 1, as the files are numbered. */
  record FrameRange(int from, int to) {
    /** Reads FROM-TO, or N for a single frame. */
    static final class Converter implements ITypeConverter<FrameRange> {
      @Override
      public FrameRange convert(String value) {
        String[] ends = value.split("-", -1);
        try {
          int from = Integer.parseInt(ends[0]);
          int to = ends.length == 2 ? Integer.parseInt(ends[1]) : from;
          if (ends.length <= 2 && from >= 1 && to >= from) return new FrameRange(from, to);
        } catch (NumberFormatException e) {
          // Reported below like any other bad value.
        }
        throw new TypeConversionException("--frames takes FROM-TO or N, frames counted from 1, not '" + value + "'");
      }
    }
  }

  /** A number of passes, 1 or more. */
  static final class PassCount extends WholeNumber {
    PassCount() {
      super("--passes", 1, Integer.MAX_VALUE);
    }
  }

  @Override
  public Integer call() throws CliError {
    if ((allPasses ? 1 : 0) + (passes != null ? 1 : 0) + (frames != null ? 1 : 0) > 1) {
      throw CliError.usage("give one of --passes, --all-passes and --frames");
    }
    if (size != null && width != null) throw CliError.usage("give one of --size and --width");
    if (ImageFiles.isStandardStream(image) && !isOnePicture() && !allPasses && passes == null && frames == null) {
      return decodeAsItArrives();
    }
    try (Tessary decoder = ImageFiles.open(image, cli.in)) {
      WebPInfo info = decoder.info();
      if (allPasses && info.loopCount == 0 && info.frameCount > 1) {
        throw CliError.usage(image + " loops for ever: give --passes N instead of --all-passes");
      }
      if (frames != null && frames.to() > info.frameCount) {
        throw CliError.usage(image + " has " + info.frameCount + " frame" + (info.frameCount == 1 ? "" : "s")
            + ": --frames must lie within 1-" + info.frameCount);
      }
      int passCount = allPasses ? info.loopCount : passes == null ? 1 : passes;
      long wanted =
          frames != null ? frames.to() - frames.from() + 1 : (long) info.frameCount * (info.frameCount == 1 ? 1 : passCount);
      int firstNumber = frames != null ? frames.from() : 1;
      boolean onePicture = isOnePicture();
      if (onePicture && (passes != null || allPasses)) throw CliError.usage("one picture takes no passes");
      if (onePicture && info.frameCount > 1 && (frames == null || wanted != 1)) {
        throw CliError.usage(image + " has " + info.frameCount + " frames: choose one with --frames N");
      }
      // Composed from the nearest key frame, not from the first frame.
      if (frames != null) decoder.seekToFrame(firstNumber - 1);
      int imageWidth = info.canvasWidth;
      int imageHeight = info.canvasHeight;
      FrameSize shown = size != null ? size : width != null ? FrameSize.ofWidth(width, info) : null;
      if (shown != null) shown.applyTo(decoder, info, image);
      if (onePicture) return writeOnePicture(decoder, info, imageWidth, imageHeight, shown != null);
      ImageFiles.createDirectory(outDir);
      ImageFiles.removeOldFrames(outDir);

      // Each frame straight into the pixels of the picture that is written,
      // which nothing else touches: only what changed is written.
      ImageFiles.Frame frame = ImageFiles.Frame.of(info.canvasWidth, info.canvasHeight);
      RetainedFrame pixels = RetainedFrame.of(frame.argb(), 0, info.canvasWidth);
      ContactSheet sheet = new ContactSheet((int) Math.min(wanted, info.frameCount), info.canvasWidth,
          info.canvasHeight, shown != null);
      long lastNumber = firstNumber + wanted - 1;
      String nameFormat = "frame-%0" + Math.max(4, Long.toString(lastNumber).length()) + "d.png";
      Progress progress = new Progress(cli.err, wanted);
      int written = 0;
      try {
        for (int end; written < wanted && (end = decoder.nextFrameInto(pixels)) >= 0; ) {
          int number = firstNumber + written;
          // A failed decode leaves none of its frames behind.
          ImageFiles.requireWhole(decoder, image, (number - 1) % info.frameCount + 1, info.frameCount);
          written++;
          ImageFiles.writePng(frame.image(), outDir.resolve(String.format(nameFormat, number)), decoder.iccProfile());
          if (written <= info.frameCount) sheet.add(frame.image(), number, end);
          progress.update(written);
        }
      } catch (CliError damaged) {
        progress.done();
        ImageFiles.removeOldFrames(outDir);
        throw damaged;
      }
      progress.done();
      if (written == 0) throw CliError.failure(image + ": no frame could be decoded");
      ImageFiles.writePng(sheet.render(), outDir.resolve("contact-sheet.png"), decoder.iccProfile());
      printSummary(info, imageWidth, imageHeight, shown != null);
      cli.out.printf("wrote %d frame%s and contact-sheet.png to %s%n", written, written == 1 ? "" : "s", outDir);
      return 0;
    }
  }

  private boolean isOnePicture() {
    return outDir.getFileName() != null && outDir.getFileName().toString().toLowerCase(Locale.ROOT).endsWith(".png");
  }

  /**
   * One pass read from standard input as it arrives: each frame's PNG is written as soon as its
   * bytes have come, and the contact sheet at the end. A file cut short or proved bad on the way
   * keeps the frames written before, and fails with the reason.
   */
  private int decodeAsItArrives() throws CliError {
    ImageFiles.createDirectory(outDir);
    ImageFiles.removeOldFrames(outDir);
    List<Integer> ends = new ArrayList<>();
    String refusal = null;
    try (Tessary decoder = Tessary.openArriving()) {
      byte[] chunk = new byte[64 << 10];
      ImageFiles.Frame frame = null;
      RetainedFrame pixels = null;
      WebPInfo first = null;
      for (boolean more = true; more; ) {
        int count;
        try {
          count = cli.in.read(chunk);
        } catch (IOException e) {
          throw CliError.failure(image + ": cannot read: " + ImageFiles.reason(e));
        }
        try {
          if (count < 0) {
            decoder.finish();
            more = false;
          } else {
            more = decoder.append(chunk, 0, count);
          }
        } catch (ImageRefusedException refused) {
          refusal = refused.getMessage();
          more = false;
        }
        if (frame == null && decoder.info().frameCount > 0) {
          first = decoder.info();
          FrameSize shown = size != null ? size : width != null ? FrameSize.ofWidth(width, first) : null;
          if (shown != null) shown.applyTo(decoder, first, image);
          WebPInfo info = decoder.info();
          frame = ImageFiles.Frame.of(info.canvasWidth, info.canvasHeight);
          pixels = RetainedFrame.of(frame.argb(), 0, info.canvasWidth);
        }
        while (frame != null && ends.size() < decoder.info().frameCount && decoder.hasNextFrame()) {
          int end = decoder.nextFrameInto(pixels);
          // The frames before stay, as when the download is cut short.
          ImageFiles.requireWhole(decoder, image, ends.size() + 1, Math.max(2, decoder.info().frameCount));
          ends.add(end);
          ImageFiles.writePng(frame.image(), outDir.resolve(frameName(ends.size())));
        }
      }
      if (ends.isEmpty()) throw CliError.failure(image + ": " + (refusal != null ? refusal : "no frame could be decoded"));
      WebPInfo info = decoder.info();
      ContactSheet sheet = new ContactSheet(ends.size(), info.canvasWidth, info.canvasHeight, size != null || width != null);
      for (int i = 0; i < ends.size(); i++) sheet.add(ImageFiles.readPng(outDir.resolve(frameName(i + 1))), i + 1, ends.get(i));
      ImageFiles.writePng(sheet.render(), outDir.resolve("contact-sheet.png"));
      printSummary(info, first.canvasWidth, first.canvasHeight, size != null || width != null);
    }
    cli.out.printf("wrote %d frame%s and contact-sheet.png to %s%n", ends.size(), ends.size() == 1 ? "" : "s", outDir);
    if (refusal != null) throw CliError.failure(image + ": " + refusal);
    return 0;
  }

  private static String frameName(int number) {
    return String.format("frame-%04d.png", number);
  }

  /** The next frame, the chosen one, as the PNG file named by the output. */
  private int writeOnePicture(Tessary decoder, WebPInfo info, int imageWidth, int imageHeight, boolean scaled)
      throws CliError {
    ImageFiles.Frame frame = ImageFiles.Frame.of(info.canvasWidth, info.canvasHeight);
    decoder.nextFrame(frame.argb(), 0, info.canvasWidth);
    ImageFiles.requireWhole(decoder, image, frames != null ? frames.from() : 1, info.frameCount);
    ImageFiles.writePng(frame.image(), outDir, decoder.iccProfile());
    printSummary(info, imageWidth, imageHeight, scaled);
    cli.out.printf("wrote %s%n", outDir);
    return 0;
  }

  private void printSummary(WebPInfo info, int imageWidth, int imageHeight, boolean scaled) {
    cli.out.printf("%s: %d x %d, %s%n", image, imageWidth, imageHeight, TessaryCli.framesAndLoops(info));
    if (scaled) cli.out.printf("decoded at %d x %d%n", info.canvasWidth, info.canvasHeight);
  }

  /** A progress line on a terminal, for images that take a while; nothing otherwise. */
  private static final class Progress {
    private final PrintStream err;
    private final long total;
    private final boolean shown;

    Progress(PrintStream err, long total) {
      this.err = err;
      this.total = total;
      this.shown = System.console() != null && total >= 20;
    }

    void update(long done) {
      if (shown) err.printf("\rdecoding frame %d of %d", done, total);
    }

    void done() {
      if (shown) err.print("\r\033[K");
    }
  }
}
