package com.brackwell.tessary.cli;

import com.brackwell.tessary.Tessary;
import com.brackwell.tessary.WebPInfo;
import java.awt.image.BufferedImage;
import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.file.AccessDeniedException;
import java.nio.file.Files;
import java.nio.file.NoSuchFileException;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import javax.imageio.ImageIO;

/** Reading images in and writing PNGs out, with the messages a person needs when that fails. */
final class ImageFiles {
  private ImageFiles() {}

  /** Hands the image over to the decoder, and answers what it tells. */
  static WebPInfo open(Tessary decoder, Path image) throws CliError {
    byte[] bytes;
    try {
      bytes = Files.readAllBytes(readable(image));
    } catch (IOException e) {
      throw CliError.failure(image + ": cannot read: " + e.getMessage());
    }
    WebPInfo info = new WebPInfo();
    decoder.initialize(bytes, info);
    if (info.canvasWidth == 0) throw CliError.failure(image + ": not a WebP image");
    return info;
  }

  static Path readable(Path file) throws CliError {
    if (!Files.exists(file)) throw CliError.failure(file + ": no such file");
    if (Files.isDirectory(file)) throw CliError.failure(file + ": is a directory");
    return file;
  }

  static void createDirectory(Path dir) throws CliError {
    try {
      Files.createDirectories(dir);
    } catch (IOException e) {
      throw CliError.failure("cannot create the output directory " + dir + ": " + reason(e));
    }
  }

  /** Writes a PNG beside its final name and moves it there whole. */
  static void writePng(BufferedImage image, Path file) throws CliError {
    Path temporary = file.resolveSibling("." + file.getFileName() + ".partial");
    try {
      if (!ImageIO.write(image, "png", temporary.toFile())) throw new IOException("no PNG writer");
      Files.move(temporary, file, StandardCopyOption.REPLACE_EXISTING, StandardCopyOption.ATOMIC_MOVE);
    } catch (IOException e) {
      try {
        Files.deleteIfExists(temporary);
      } catch (IOException ignored) {
        // The write failed already; that is what the person needs to hear.
      }
      throw CliError.failure("cannot write " + file + ": " + reason(e));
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

  private static String reason(IOException e) {
    if (e instanceof AccessDeniedException) return "permission denied";
    if (e instanceof NoSuchFileException) return "no such directory";
    return e.getMessage() != null ? e.getMessage() : e.getClass().getSimpleName();
  }
}
