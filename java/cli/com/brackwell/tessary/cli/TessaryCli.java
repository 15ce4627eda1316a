package com.brackwell.tessary.cli;

import android.graphics.Bitmap;
import com.brackwell.tessary.Tessary;
import com.brackwell.tessary.WebPInfo;
import com.brackwell.tessary.host.HostLog;
import java.awt.image.BufferedImage;
import java.io.IOException;
import java.io.PrintStream;
import java.nio.ByteBuffer;
import java.nio.file.AccessDeniedException;
import java.nio.file.Files;
import java.nio.file.NoSuchFileException;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.util.ArrayList;
import java.util.List;
import javax.imageio.ImageIO;

/** The {@code tessary} command: look into, decode and encode WebP images through Tessary. */
public final class TessaryCli {
  static final String USAGE =
      """
      usage: tessary [--verbose] COMMAND ARGS...

      commands:
        info IMAGE.webp
            canvas size, frame count, loop count, background colour and, for one
            pass, every frame's end time and duration
        decode IMAGE.webp OUTDIR [--passes N | --all-passes]
            writes every delivered frame as OUTDIR/frame-0001.png, ... and all
            frames of one pass as OUTDIR/contact-sheet.png; one pass unless
            --passes N asks for more, or --all-passes for as many as the
            image's loop count (not for endless animations)
        encode IMAGE.png OUT.webp [--quality Q]
            lossy WebP at quality Q, 0 to 100 (default 75); reads what
            javax.imageio reads (PNG, JPEG, GIF, BMP)

      options:
        --verbose   show the library's log records on stderr
        --help      show this text
      """;

  /** A mistake in the command line: exit status 2. */
  static final class UsageException extends Exception {
    private static final long serialVersionUID = 1L;

    UsageException(String message) {
      super(message);
    }
  }

  /** Something a person can act on went wrong: exit status 1. */
  static final class FailureException extends Exception {
    private static final long serialVersionUID = 1L;

    FailureException(String message) {
      super(message);
    }
  }

  private final PrintStream out;
  private final PrintStream err;
  private boolean verbose;

  private TessaryCli(PrintStream out, PrintStream err) {
    this.out = out;
    this.err = err;
  }

  public static void main(String[] args) {
    System.setProperty("java.awt.headless", "true");
    System.exit(run(args, System.out, System.err));
  }

  /** Runs one command and answers its exit status. */
  public static int run(String[] args, PrintStream out, PrintStream err) {
    TessaryCli cli = new TessaryCli(out, err);
    HostLog.setSink(HostLog.Sink.CAPTURE);
    try {
      cli.dispatch(new ArrayList<>(List.of(args)));
      return 0;
    } catch (UsageException e) {
      err.println("tessary: " + e.getMessage() + " (see tessary --help)");
      return 2;
    } catch (FailureException e) {
      err.println("tessary: " + e.getMessage());
      return 1;
    } finally {
      cli.drainLog();
      HostLog.setSink(HostLog.Sink.STDERR);
    }
  }

  private void dispatch(List<String> args) throws UsageException, FailureException {
    verbose = args.remove("--verbose");
    if (args.isEmpty() || args.contains("--help") || args.contains("-h")) {
      out.print(USAGE);
      return;
    }
    String command = args.remove(0);
    switch (command) {
      case "info" -> info(args);
      case "decode" -> decode(args);
      case "encode" -> encode(args);
      default -> throw new UsageException("unknown command '" + command + "'");
    }
  }

  // ------------------------------------------------------------ info

  private void info(List<String> args) throws UsageException, FailureException {
    List<String> operands = operands(args, 1, "info IMAGE.webp");
    Path image = Path.of(operands.get(0));
    try (Tessary decoder = new Tessary()) {
      WebPInfo info = open(decoder, image);
      out.println(image);
      out.printf("  canvas       %d x %d%n", info.canvasWidth, info.canvasHeight);
      out.printf("  frames       %d%n", info.frameCount);
      out.printf("  loop count   %s%n", info.loopCount == 0 ? "0 (endless)" : info.loopCount);
      out.printf("  background   #%08X%n", info.backgroundColor);
      if (info.frameCount == 1) {
        out.println("  still image");
        return;
      }
      out.println("  frame   end (ms)   duration (ms)");
      ByteBuffer frame = Tessary.allocateFrameBuffer(info);
      int previousEnd = 0;
      for (int number = 1; number <= info.frameCount && decoder.hasNextFrame(); number++) {
        decoder.nextFrame(frame, info);
        out.printf("  %5d   %8d   %13d%n", number, info.timeStamp, info.timeStamp - previousEnd);
        previousEnd = info.timeStamp;
      }
    }
  }

  // ------------------------------------------------------------ decode

  private void decode(List<String> args) throws UsageException, FailureException {
    boolean allPasses = args.remove("--all-passes");
    Integer passes = intOption(args, "--passes");
    List<String> operands = operands(args, 2, "decode IMAGE.webp OUTDIR");
    if (allPasses && passes != null) throw new UsageException("give --passes or --all-passes, not both");
    if (passes != null && passes < 1) throw new UsageException("--passes takes a number of 1 or more");
    Path image = Path.of(operands.get(0));
    Path outDir = Path.of(operands.get(1));

    try (Tessary decoder = new Tessary()) {
      WebPInfo info = open(decoder, image);
      if (allPasses && info.loopCount == 0 && info.frameCount > 1) {
        throw new UsageException(image + " loops for ever: give --passes N instead of --all-passes");
      }
      int passCount = allPasses ? info.loopCount : passes == null ? 1 : passes;
      long wanted = (long) info.frameCount * (info.frameCount == 1 ? 1 : passCount);
      createDirectory(outDir);

      ByteBuffer frame = Tessary.allocateFrameBuffer(info);
      ContactSheet sheet = new ContactSheet();
      String nameFormat = "frame-%0" + Math.max(4, Long.toString(wanted).length()) + "d.png";
      Progress progress = new Progress(err, wanted);
      int written = 0;
      while (written < wanted && decoder.hasNextFrame()) {
        decoder.nextFrame(frame, info);
        BufferedImage picture = toImage(frame, info.width, info.height);
        written++;
        writePng(picture, outDir.resolve(String.format(nameFormat, written)));
        if (written <= info.frameCount) sheet.add(picture, written, info.timeStamp);
        progress.update(written);
      }
      progress.done();
      if (written == 0) throw new FailureException(image + ": no frame could be decoded");
      writePng(sheet.render(), outDir.resolve("contact-sheet.png"));
      out.printf(
          "%s: %d x %d, %d frame%s, loop count %s%n",
          image, info.canvasWidth, info.canvasHeight, info.frameCount, info.frameCount == 1 ? "" : "s",
          info.loopCount == 0 ? "0 (endless)" : info.loopCount);
      out.printf("wrote %d frame%s and contact-sheet.png to %s%n", written, written == 1 ? "" : "s", outDir);
    }
  }

  /** RGBA bytes, straight alpha, rows without gaps, as an image with alpha. */
  static BufferedImage toImage(ByteBuffer rgba, int width, int height) {
    BufferedImage image = new BufferedImage(width, height, BufferedImage.TYPE_INT_ARGB);
    int[] row = new int[width];
    for (int y = 0; y < height; y++) {
      for (int x = 0; x < width; x++) {
        int offset = (y * width + x) * 4;
        row[x] =
            (rgba.get(offset + 3) & 0xff) << 24
                | (rgba.get(offset) & 0xff) << 16
                | (rgba.get(offset + 1) & 0xff) << 8
                | (rgba.get(offset + 2) & 0xff);
      }
      image.setRGB(0, y, width, 1, row, 0, width);
    }
    return image;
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

  // ------------------------------------------------------------ encode

  private void encode(List<String> args) throws UsageException, FailureException {
    float quality = qualityOption(args);
    List<String> operands = operands(args, 2, "encode IMAGE.png OUT.webp");
    Path input = Path.of(operands.get(0));
    Path output = Path.of(operands.get(1));

    BufferedImage image;
    try {
      image = ImageIO.read(readable(input).toFile());
    } catch (IOException e) {
      throw new FailureException(input + ": cannot read: " + e.getMessage());
    }
    if (image == null) throw new FailureException(input + ": not an image that can be read (PNG, JPEG, GIF, BMP)");

    Tessary.encodeRGBA(toBitmap(image), output.toString(), quality);
    List<HostLog.Record> records = drainLog();
    if (!hasRecord(records, "write file ")) {
      if (hasRecord(records, "encode error\n")) {
        throw new FailureException(input + ": libwebp could not encode it (a side over 16383 pixels?)");
      }
      throw new FailureException("cannot write " + output + " (does its folder exist and take files?)");
    }
    long size;
    try {
      size = Files.size(output);
    } catch (IOException e) {
      throw new FailureException("cannot read back " + output + ": " + e.getMessage());
    }
    out.printf(
        "%s: %d bytes, %d x %d, quality %s%n", output, size, image.getWidth(), image.getHeight(),
        formatQuality(quality));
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

  private static boolean hasRecord(List<HostLog.Record> records, String text) {
    return records.stream().anyMatch(r -> r.tag().equals("Tessary") && r.text().equals(text));
  }

  private static String formatQuality(float quality) {
    return quality == Math.rint(quality) ? Integer.toString((int) quality) : Float.toString(quality);
  }

  // ------------------------------------------------------------ shared

  /** Hands the image over to the decoder, and answers what it tells. */
  private WebPInfo open(Tessary decoder, Path image) throws FailureException {
    byte[] bytes;
    try {
      bytes = Files.readAllBytes(readable(image));
    } catch (IOException e) {
      throw new FailureException(image + ": cannot read: " + e.getMessage());
    }
    WebPInfo info = new WebPInfo();
    decoder.initialize(bytes, info);
    drainLog();
    if (info.canvasWidth == 0) throw new FailureException(image + ": not a WebP image");
    return info;
  }

  private static Path readable(Path file) throws FailureException {
    if (!Files.exists(file)) throw new FailureException(file + ": no such file");
    if (Files.isDirectory(file)) throw new FailureException(file + ": is a directory");
    return file;
  }

  private static void createDirectory(Path dir) throws FailureException {
    try {
      Files.createDirectories(dir);
    } catch (IOException e) {
      throw new FailureException("cannot create the output directory " + dir + ": " + reason(e));
    }
  }

  /** Writes a PNG beside its final name and moves it there whole. */
  private static void writePng(BufferedImage image, Path file) throws FailureException {
    Path temporary = file.resolveSibling("." + file.getFileName() + ".partial");
    try {
      if (!ImageIO.write(image, "png", temporary.toFile())) {
        throw new IOException("no PNG writer");
      }
      Files.move(temporary, file, StandardCopyOption.REPLACE_EXISTING, StandardCopyOption.ATOMIC_MOVE);
    } catch (IOException e) {
      try {
        Files.deleteIfExists(temporary);
      } catch (IOException ignored) {
        // The write failed already; that is what the person needs to hear.
      }
      throw new FailureException("cannot write " + file + ": " + reason(e));
    }
  }

  private static String reason(IOException e) {
    if (e instanceof AccessDeniedException) return "permission denied";
    if (e instanceof NoSuchFileException) return "no such directory";
    return e.getMessage() != null ? e.getMessage() : e.getClass().getSimpleName();
  }

  /** The library's log records so far; on stderr too with --verbose. */
  private List<HostLog.Record> drainLog() {
    List<HostLog.Record> records = HostLog.drain();
    if (verbose) {
      for (HostLog.Record record : records) err.println(record.line());
    }
    return records;
  }

  /** The operands left once options are taken; refuses unknown options and wrong counts. */
  private static List<String> operands(List<String> args, int count, String synopsis) throws UsageException {
    for (String arg : args) {
      if (arg.startsWith("-") && arg.length() > 1) throw new UsageException("unknown option '" + arg + "'");
    }
    if (args.size() != count) throw new UsageException("usage: tessary " + synopsis);
    return args;
  }

  private static String takeValue(List<String> args, String option) throws UsageException {
    int at = args.indexOf(option);
    if (at < 0) return null;
    if (at + 1 >= args.size()) throw new UsageException(option + " needs a value");
    String value = args.remove(at + 1);
    args.remove(at);
    return value;
  }

  private static Integer intOption(List<String> args, String option) throws UsageException {
    String value = takeValue(args, option);
    if (value == null) return null;
    try {
      return Integer.valueOf(value);
    } catch (NumberFormatException e) {
      throw new UsageException(option + " takes a whole number, not '" + value + "'");
    }
  }

  private static float qualityOption(List<String> args) throws UsageException {
    String value = takeValue(args, "--quality");
    if (value == null) return 75;
    try {
      float quality = Float.parseFloat(value);
      if (quality >= 0 && quality <= 100) return quality;
    } catch (NumberFormatException e) {
      // Reported below like any other bad value.
    }
    throw new UsageException("bad quality '" + value + "': give a number from 0 to 100");
  }
}
