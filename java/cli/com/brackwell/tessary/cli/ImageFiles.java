package com.brackwell.tessary.cli;

import com.brackwell.tessary.ImageRefusedException;
import com.brackwell.tessary.Tessary;
import java.awt.image.BufferedImage;
import java.awt.image.DataBufferInt;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.io.PrintStream;
import java.nio.file.AccessDeniedException;
import java.nio.file.DirectoryStream;
import java.nio.file.FileAlreadyExistsException;
import java.nio.file.FileSystemException;
import java.nio.file.Files;
import java.nio.file.NoSuchFileException;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.util.zip.Deflater;
import javax.imageio.IIOImage;
import javax.imageio.ImageIO;
import javax.imageio.ImageTypeSpecifier;
import javax.imageio.ImageWriter;
import javax.imageio.metadata.IIOMetadata;
import javax.imageio.metadata.IIOMetadataNode;
import javax.imageio.stream.ImageOutputStream;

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

  /** A decoder holding the image, or the reason it cannot be decoded, in one line. */
  static Tessary open(Path image, InputStream standardInput) throws CliError {
    return open(image, read(image, standardInput));
  }

  static Tessary open(Path image, byte[] bytes) throws CliError {
    try {
      return Tessary.open(bytes);
    } catch (ImageRefusedException refused) {
      throw CliError.failure(image + ": " + refused.getMessage());
    }
  }

  /**
   * Fails, in the library's words, when the frame last delivered is damaged: frame {@code number}
   * (counted from 1, as the tool numbers files) of an animation of {@code frames}, or a still.
   */
  static void requireWhole(Tessary decoder, Path image, int number, int frames) throws CliError {
    try {
      decoder.requireLastFrameWhole();
    } catch (ImageRefusedException damaged) {
      throw CliError.failure(image + ": " + (frames > 1 ? "frame " + number + ": " : "") + damaged.getMessage());
    }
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

  /** A PNG that this tool wrote. */
  static BufferedImage readPng(Path file) throws CliError {
    try {
      BufferedImage image = ImageIO.read(file.toFile());
      if (image == null) throw new IOException("not a PNG file");
      return image;
    } catch (IOException e) {
      throw CliError.failure(file + ": cannot read: " + reason(e));
    }
  }

  /** Writes a PNG beside its final name and moves it there whole. */
  static void writePng(BufferedImage image, Path file) throws CliError {
    writePng(image, file, null);
  }

  /**
   * Writes a PNG of the image's samples beside its final name and moves it there whole, with
   * {@code icc} (when not null) as its iCCP profile: the samples mean what the WebP's did.
   */
  static void writePng(BufferedImage image, Path file, byte[] icc) throws CliError {
    // Through a stream of our own: ImageIO's own file output prints a stack
    // trace when it cannot open the file.
    replaceWhole(file, out -> {
      ImageWriter writer = ImageIO.getImageWritersByFormatName("png").next();
      try (ImageOutputStream stream = ImageIO.createImageOutputStream(out)) {
        writer.setOutput(stream);
        IIOMetadata metadata = null;
        if (icc != null) {
          metadata = writer.getDefaultImageMetadata(ImageTypeSpecifier.createFromRenderedImage(image), null);
          IIOMetadataNode root = new IIOMetadataNode(PNG_FORMAT);
          IIOMetadataNode profile = new IIOMetadataNode("iCCP");
          profile.setAttribute("profileName", "ICC profile");
          profile.setAttribute("compressionMethod", "deflate");
          // The JDK's writer puts the chunk's bytes as they are given: compressed.
          profile.setUserObject(deflated(icc));
          root.appendChild(profile);
          metadata.mergeTree(PNG_FORMAT, root);
        }
        writer.write(new IIOImage(image, null, metadata));
      } finally {
        writer.dispose();
      }
    });
  }

  private static final String PNG_FORMAT = "javax_imageio_png_1.0";

  private static byte[] deflated(byte[] bytes) {
    Deflater deflater = new Deflater(Deflater.BEST_COMPRESSION);
    try {
      deflater.setInput(bytes);
      deflater.finish();
      ByteArrayOutputStream out = new ByteArrayOutputStream();
      byte[] buffer = new byte[8192];
      while (!deflater.finished()) out.write(buffer, 0, deflater.deflate(buffer));
      return out.toByteArray();
    } finally {
      deflater.end();
    }
  }

  /**
   * Writes {@code bytes} to {@code file} beside its final name and moves them there whole, or to
   * standard output for "-".
   */
  static void writeWhole(byte[] bytes, Path file, PrintStream standardOutput) throws CliError {
    if (!isStandardStream(file)) {
      replaceWhole(file, out -> out.write(bytes));
      return;
    }
    standardOutput.write(bytes, 0, bytes.length);
    standardOutput.flush();
    // A PrintStream keeps its write errors to itself.
    if (standardOutput.checkError()) throw CliError.failure(TessaryCli.STANDARD_OUTPUT_LOST);
  }

  private interface Contents {
    void writeTo(OutputStream out) throws IOException;
  }

  /**
   * Writes the contents to a hidden file beside {@code file} and moves it over {@code file} once
   * whole, so that a failure leaves the old file as it was.
   */
  private static void replaceWhole(Path file, Contents contents) throws CliError {
    Path temporary = file.resolveSibling("." + file.getFileName() + ".partial");
    try {
      try (OutputStream out = Files.newOutputStream(temporary)) {
        contents.writeTo(out);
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

  /** An image for frames of width x height, with its pixels as the ints the decoder writes. */
  record Frame(BufferedImage image, int[] argb) {
    static Frame of(int width, int height) {
      BufferedImage image = new BufferedImage(width, height, BufferedImage.TYPE_INT_ARGB);
      return new Frame(image, ((DataBufferInt) image.getRaster().getDataBuffer()).getData());
    }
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
