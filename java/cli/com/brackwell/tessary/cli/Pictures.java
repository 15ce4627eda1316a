package com.brackwell.tessary.cli;

import com.brackwell.tessary.imageio.ColorProfiles;
import java.awt.color.ColorSpace;
import java.awt.image.BufferedImage;
import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.util.Iterator;
import java.util.zip.DataFormatException;
import java.util.zip.Inflater;
import javax.imageio.ImageIO;
import javax.imageio.ImageReadParam;
import javax.imageio.ImageReader;
import javax.imageio.ImageTypeSpecifier;
import javax.imageio.metadata.IIOMetadata;
import javax.imageio.metadata.IIOMetadataNode;
import javax.imageio.stream.ImageInputStream;

/**
 * Pictures that javax.imageio reads (PNG, JPEG, BMP, GIF), as the encoder takes them: their samples
 * as the file stores them, with the ICC profile that says what those mean (a PNG's iCCP, a JPEG's
 * APP2 markers), as cwebp -metadata icc keeps it.
 */
final class Pictures {
  // WebP's own limit on a side.
  private static final int MAX_SIDE = 16383;

  private Pictures() {}

  /** A picture's samples (in an image that reads them as sRGB) and its ICC profile, or null. */
  record Picture(BufferedImage image, byte[] icc) {}

  static Picture read(Path input, byte[] bytes) throws CliError {
    try (ImageInputStream in = ImageIO.createImageInputStream(new ByteArrayInputStream(bytes))) {
      Iterator<ImageReader> readers = ImageIO.getImageReaders(in);
      if (!readers.hasNext()) throw notAPicture(input);
      ImageReader reader = readers.next();
      try {
        reader.setInput(in, true, false);
        byte[] icc = isJpeg(bytes) ? jpegProfile(bytes) : pngProfile(reader.getImageMetadata(0));
        ImageReadParam param = reader.getDefaultReadParam();
        // A reader that would convert the samples to sRGB (the JDK's JPEG reader) is asked for
        // them in the profile's colour space instead, as stored.
        for (Iterator<ImageTypeSpecifier> types = reader.getImageTypes(0); icc != null && types.hasNext(); ) {
          ImageTypeSpecifier type = types.next();
          if (ColorProfiles.isProfiledRgb(type.getColorModel().getColorSpace())) {
            param.setDestinationType(type);
            break;
          }
        }
        BufferedImage image = reader.read(0, param);
        if (image.getWidth() > MAX_SIDE || image.getHeight() > MAX_SIDE) {
          throw CliError.failure(input + ": libwebp cannot encode a side over " + MAX_SIDE + " pixels");
        }
        if (ColorProfiles.isProfiledRgb(image.getColorModel().getColorSpace())) {
          image = ColorProfiles.withColorSpace(image, ColorSpace.getInstance(ColorSpace.CS_sRGB));
        }
        return new Picture(image, icc);
      } finally {
        reader.dispose();
      }
    } catch (IOException | IllegalArgumentException e) {
      if (e.getMessage() == null) throw notAPicture(input);
      throw CliError.failure(input + ": cannot read: " + e.getMessage());
    }
  }

  private static CliError notAPicture(Path input) {
    return CliError.failure(input + ": not an image that can be read (PNG, JPEG, GIF, BMP)");
  }

  private static boolean isJpeg(byte[] bytes) {
    return bytes.length > 2 && (bytes[0] & 0xFF) == 0xFF && (bytes[1] & 0xFF) == 0xD8;
  }

  /** A PNG's iCCP profile, inflated; null for none or another format. */
  private static byte[] pngProfile(IIOMetadata metadata) throws IOException {
    String format = "javax_imageio_png_1.0";
    if (metadata == null || !java.util.Arrays.asList(metadata.getMetadataFormatNames()).contains(format)) return null;
    IIOMetadataNode root = (IIOMetadataNode) metadata.getAsTree(format);
    if (root.getElementsByTagName("iCCP").getLength() == 0) return null;
    // The JDK's reader hands the chunk's compressed profile over as it is.
    Object compressed = ((IIOMetadataNode) root.getElementsByTagName("iCCP").item(0)).getUserObject();
    if (!(compressed instanceof byte[])) return null;
    Inflater inflater = new Inflater();
    try {
      inflater.setInput((byte[]) compressed);
      ByteArrayOutputStream profile = new ByteArrayOutputStream();
      byte[] buffer = new byte[8192];
      while (!inflater.finished()) {
        int count = inflater.inflate(buffer);
        if (count == 0 && (inflater.needsInput() || inflater.needsDictionary())) throw new IOException("a damaged iCCP chunk");
        profile.write(buffer, 0, count);
      }
      return profile.toByteArray();
    } catch (DataFormatException e) {
      throw new IOException("a damaged iCCP chunk", e);
    } finally {
      inflater.end();
    }
  }

  /**
   * A JPEG's ICC profile: the payloads of its APP2 "ICC_PROFILE" markers, in their sequence order,
   * as the file stores them; null for none.
   */
  static byte[] jpegProfile(byte[] jpeg) {
    byte[] signature = "ICC_PROFILE\0".getBytes(StandardCharsets.ISO_8859_1);
    byte[][] parts = new byte[256][];
    int count = 0;
    int at = 2;
    while (at + 4 <= jpeg.length && (jpeg[at] & 0xFF) == 0xFF) {
      int marker = jpeg[at + 1] & 0xFF;
      // The image data starts at SOS; nothing after it is a marker segment.
      if (marker == 0xDA || marker == 0xD9) break;
      int length = (jpeg[at + 2] & 0xFF) << 8 | (jpeg[at + 3] & 0xFF);
      int payload = at + 4;
      int end = at + 2 + length;
      if (length < 2 || end > jpeg.length) break;
      if (marker == 0xE2 && end - payload > signature.length + 2
          && java.util.Arrays.equals(jpeg, payload, payload + signature.length, signature, 0, signature.length)) {
        int sequence = jpeg[payload + signature.length] & 0xFF;
        count = Math.max(count, jpeg[payload + signature.length + 1] & 0xFF);
        parts[sequence] = java.util.Arrays.copyOfRange(jpeg, payload + signature.length + 2, end);
      }
      at = end;
    }
    if (count == 0) return null;
    ByteArrayOutputStream profile = new ByteArrayOutputStream();
    for (int i = 1; i <= count; i++) {
      if (parts[i] == null) return null;
      profile.writeBytes(parts[i]);
    }
    return profile.toByteArray();
  }
}
