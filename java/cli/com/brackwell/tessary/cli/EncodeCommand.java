package com.brackwell.tessary.cli;

import android.graphics.Bitmap;
import com.brackwell.tessary.Tessary;
import com.brackwell.tessary.WebPInfo;
import java.awt.image.BufferedImage;
import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.attribute.BasicFileAttributes;
import java.util.Objects;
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
      "lossy WebP at quality Q, 0 to 100 (default 75); reads what",
      "javax.imageio reads (PNG, JPEG, GIF, BMP)"
    })
final class EncodeCommand implements Callable<Integer> {
  static final String SYNOPSIS = "encode IMAGE.png OUT.webp [--quality Q]";
  // WebP's own limit on a side.
  private static final int MAX_SIDE = 16383;

  @ParentCommand TessaryCli cli;

  @Parameters(index = "0", paramLabel = "IMAGE.png", description = "the picture to encode")
  Path input;

  @Parameters(index = "1", paramLabel = "OUT.webp", description = "the WebP file to write")
  Path output;

  @Option(names = "--quality", paramLabel = "Q", converter = Quality.class, description = "0 (smallest) to 100 (best), default 75")
  float quality = 75;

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

  @Override
  public Integer call() throws CliError {
    BufferedImage image;
    try {
      image = ImageIO.read(ImageFiles.readable(input).toFile());
    } catch (IOException e) {
      throw CliError.failure(input + ": cannot read: " + e.getMessage());
    }
    if (image == null) throw CliError.failure(input + ": not an image that can be read (PNG, JPEG, GIF, BMP)");
    if (image.getWidth() > MAX_SIDE || image.getHeight() > MAX_SIDE) {
      throw CliError.failure(input + ": libwebp cannot encode a side over " + MAX_SIDE + " pixels");
    }

    Object before = fileKey(output);
    Tessary.encodeRGBA(toBitmap(image), output.toString(), quality);
    // The library replaces the file whole, so a new file at the path is the
    // sign of success; it must also decode to the picture's size.
    Object after = fileKey(output);
    if (after == null || Objects.equals(before, after) || !decodesTo(image.getWidth(), image.getHeight())) {
      throw CliError.failure("cannot write " + output + " (does its folder exist and take files?)");
    }
    long size;
    try {
      size = Files.size(output);
    } catch (IOException e) {
      throw CliError.failure("cannot read back " + output + ": " + e.getMessage());
    }
    cli.out.printf(
        "%s: %d bytes, %d x %d, quality %s%n", output, size, image.getWidth(), image.getHeight(),
        quality == Math.rint(quality) ? Integer.toString((int) quality) : Float.toString(quality));
    return 0;
  }

  /** What identifies the file the path leads to (its inode), or null when there is none. */
  private static Object fileKey(Path file) {
    try {
      return Files.readAttributes(file, BasicFileAttributes.class).fileKey();
    } catch (IOException e) {
      return null;
    }
  }

  private boolean decodesTo(int width, int height) {
    try (Tessary decoder = new Tessary()) {
      WebPInfo info = new WebPInfo();
      decoder.initialize(Files.readAllBytes(output), info);
      return info.canvasWidth == width && info.canvasHeight == height;
    } catch (IOException e) {
      return false;
    }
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
