package com.brackwell.tessary.cli;

import com.brackwell.tessary.Tessary;
import com.brackwell.tessary.WebPInfo;
import java.awt.image.BufferedImage;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.nio.ByteBuffer;
import java.nio.file.AccessDeniedException;
import java.nio.file.DirectoryStream;
import java.nio.file.FileAlreadyExistsException;
import java.nio.file.FileSystemException;
import java.nio.file.Files;
import java.nio.file.NoSuchFileException;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import javax.imageio.ImageIO;

/** Reading images in and writing PNGs out, with the messages a person needs when that fails. */
final class ImageFiles {
  private ImageFiles() {}

  /** The name that stands for standard input or output, where one file is read or written. */
  static final String STANDARD_STREAM = "-";

  static boolean isStandardStream(Path file) {
    return file.toString().equals(STANDARD_STREAM);
  }

  /** The whole file, or standard input for "-". */
  static byte[] read(Path file, InputStream standardInput) throws CliError {
    try {
      return isStandardStream(file) ? standardInput.readAllBytes() : Files.readAllBytes(readable(file));
    } catch (IOException e) {
      throw CliError.failure(file + ": cannot read: " + reason(e));
    }
  }

  /** Hands the image over to the decoder, and answers what it tells. */
  static WebPInfo open(Tessary decoder, Path image, InputStream standardInput) throws CliError {
    byte[] bytes = read(image, standardInput);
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

  /**
   * Removes the frames an earlier decode left in {@code dir} (files named frame-NUMBER.png), so
   * that the folder holds this run's frames alone.
   */
  static void removeOldFrames(Path dir) throws CliError {
    try (DirectoryStream<Path> frames = Files.newDirectoryStream(dir, "frame-[0-9]*.png")) {
      for (Path frame : frames) {
        if (frame.getFileName().toString().matches("frame-[0-9]+\\.png")) Files.delete(frame);
      }
    } catch (IOException e) {
      throw CliError.failure("cannot clear old frames from " + dir + ": " + reason(e));
    }
  }

  /** Writes a PNG beside its final name and moves it there whole. */
  static void writePng(BufferedImage image, Path file) throws CliError {
    Path temporary = file.resolveSibling("." + file.getFileName() + ".partial");
    // Through a stream of our own: ImageIO's own file output prints a stack
    // trace when it cannot open the file.
    try {
      try (OutputStream out = Files.newOutputStream(temporary)) {
        if (!ImageIO.write(image, "png", out)) throw new IOException("no PNG writer");
      }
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

  static String reason(IOException e) {
    if (e instanceof AccessDeniedException) return "permission denied";
    if (e instanceof NoSuchFileException) return "no such directory";
    if (e instanceof FileAlreadyExistsException) return "a file of that name is in the way";
    // Its message repeats the path, which the caller's message names already.
    if (e instanceof FileSystemException && ((FileSystemException) e).getReason() != null) {
      return ((FileSystemException) e).getReason();
    }
    return e.getMessage() != null ? e.getMessage() : e.getClass().getSimpleName();
  }
}
