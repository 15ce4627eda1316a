package com.brackwell.tessary;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.brackwell.tessary.imageio.WebPImageReadParam;
import com.brackwell.tessary.imageio.WebPImageReader;
import com.brackwell.tessary.imageio.WebPStreamMetadata;
import java.awt.color.ColorSpace;
import java.awt.color.ICC_ColorSpace;
import java.awt.color.ICC_Profile;
import java.awt.image.BufferedImage;
import java.awt.image.ColorConvertOp;
import java.awt.image.DirectColorModel;
import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.stream.Stream;
import javax.imageio.IIOImage;
import javax.imageio.ImageIO;
import javax.imageio.ImageWriter;
import javax.imageio.stream.ImageInputStream;
import javax.imageio.stream.ImageOutputStream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * Files with an ICC profile read, write and convert with their colours right: against Java's own
 * colour management (LittleCMS in the JDK) converting the same samples with the same profile, on a
 * Display P3 profile (wide gamut, sRGB's curve) and a linear-light one.
 */
class ColourProfileTest {
  @TempDir Path dir;

  static final int WIDTH = 23;
  static final int HEIGHT = 17;

  /** Display P3 as a matrix-and-curves ICC v2 profile: its primaries adapted to D50, sRGB's curve. */
  static byte[] displayP3() {
    return profileOf(displayP3Tags());
  }

  /** The tags of {@link #displayP3()}: signature and bytes. */
  static List<Object[]> displayP3Tags() {
    ByteBuffer curve = ByteBuffer.allocate(12 + 1024 * 2);
    curve.put("curv".getBytes()).putInt(0).putInt(1024);
    for (int i = 0; i < 1024; i++) {
      double v = i / 1023.0;
      double linear = v <= 0.04045 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4);
      curve.putShort((short) Math.round(linear * 65535));
    }
    String name = "Display P3 (test)";
    ByteBuffer desc = ByteBuffer.allocate(12 + name.length() + 1 + 4 + 4 + 3 + 67);
    desc.put("desc".getBytes()).putInt(0).putInt(name.length() + 1).put(name.getBytes()).put((byte) 0);
    return List.of(
        new Object[] {"desc", desc.array()},
        new Object[] {"wtpt", xyz(0.9642, 1.0, 0.8249)},
        new Object[] {"rXYZ", xyz(0.51512, 0.24120, -0.00105)},
        new Object[] {"gXYZ", xyz(0.29198, 0.69225, 0.04189)},
        new Object[] {"bXYZ", xyz(0.15710, 0.06657, 0.78407)},
        new Object[] {"rTRC", curve.array()},
        new Object[] {"gTRC", curve.array()},
        new Object[] {"bTRC", curve.array()},
        new Object[] {"cprt", text("No copyright, test data")});
  }

  /** An ICC v2 profile of RGB samples with these tags. */
  static byte[] profileOf(List<Object[]> tags) {
    ByteArrayOutputStream data = new ByteArrayOutputStream();
    ByteBuffer table = ByteBuffer.allocate(4 + tags.size() * 12).putInt(tags.size());
    int offset = 128 + 4 + tags.size() * 12;
    for (Object[] tag : tags) {
      byte[] bytes = (byte[]) tag[1];
      table.put(((String) tag[0]).getBytes()).putInt(offset + data.size()).putInt(bytes.length);
      data.writeBytes(bytes);
      while (data.size() % 4 != 0) data.write(0);
    }
    ByteBuffer header = ByteBuffer.allocate(128);
    header.putInt(offset + data.size()).putInt(0).putInt(0x02100000).put("mntrRGB XYZ ".getBytes());
    header.position(36).put("acsp".getBytes());
    header.position(68).put(xyz(0.9642, 1.0, 0.8249), 8, 12);
    ByteArrayOutputStream profile = new ByteArrayOutputStream();
    profile.writeBytes(header.array());
    profile.writeBytes(table.array());
    profile.writeBytes(data.toByteArray());
    return profile.toByteArray();
  }

  private static int fixed(double value) {
    return (int) Math.round(value * 65536);
  }

  private static byte[] xyz(double x, double y, double z) {
    return ByteBuffer.allocate(20).order(ByteOrder.BIG_ENDIAN).put("XYZ ".getBytes()).putInt(0)
        .putInt((int) Math.round(x * 65536)).putInt((int) Math.round(y * 65536)).putInt((int) Math.round(z * 65536))
        .array();
  }

  private static byte[] text(String words) {
    return ByteBuffer.allocate(8 + words.length() + 1).put("text".getBytes()).putInt(0).put(words.getBytes()).array();
  }

  static Stream<Arguments> profiles() {
    return Stream.of(Arguments.of("Display P3", displayP3()),
        Arguments.of("linear RGB", ICC_Profile.getInstance(ColorSpace.CS_LINEAR_RGB).getData()));
  }

  /** Samples of every hue and lightness, half of them translucent. */
  static int[] samples() {
    int[] argb = new int[WIDTH * HEIGHT];
    for (int i = 0; i < argb.length; i++) {
      int alpha = i % 2 == 0 ? 0xFF : 0x80 + i % 100;
      argb[i] = alpha << 24 | (i * 37 % 256) << 16 | (i * 91 % 256) << 8 | (i * 13 % 256);
    }
    return argb;
  }

  static ByteBuffer rgba(int[] argb) {
    ByteBuffer rgba = ByteBuffer.allocateDirect(argb.length * 4);
    for (int pixel : argb) rgba.putInt(pixel << 8 | pixel >>> 24);
    return rgba.flip();
  }

  /** The samples as a lossless still that keeps every colour, carrying {@code profile} (null for none). */
  static byte[] still(int[] argb, byte[] profile) throws IOException {
    return StillEncoder.encodeToBytes(rgba(argb), WIDTH, HEIGHT,
        EncodeOptions.builder().lossless(true).exact(true).metadata(profile, null, null).build());
  }

  /** What Java's colour management makes of the samples in the profile's colours, in sRGB. */
  static int[] oracle(int[] argb, byte[] profile) {
    ICC_ColorSpace space = new ICC_ColorSpace(ICC_Profile.getInstance(profile));
    DirectColorModel model = new DirectColorModel(space, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, false,
        java.awt.image.DataBuffer.TYPE_INT);
    java.awt.image.WritableRaster raster = model.createCompatibleWritableRaster(WIDTH, HEIGHT);
    raster.setDataElements(0, 0, WIDTH, HEIGHT, argb.clone());
    BufferedImage source = new BufferedImage(model, raster, false, null);
    BufferedImage converted = new BufferedImage(WIDTH, HEIGHT, BufferedImage.TYPE_INT_ARGB);
    new ColorConvertOp(null).filter(source, converted);
    return converted.getRGB(0, 0, WIDTH, HEIGHT, null, 0, WIDTH);
  }

  static BufferedImage read(byte[] webp, int index, boolean toSrgb) throws IOException {
    WebPImageReader reader = (WebPImageReader) ImageIO.getImageReadersByFormatName("webp").next();
    try (ImageInputStream in = ImageIO.createImageInputStream(new ByteArrayInputStream(webp))) {
      reader.setInput(in);
      WebPImageReadParam param = reader.getDefaultReadParam() instanceof WebPImageReadParam p ? p : null;
      param.setConvertToSRGB(toSrgb);
      return reader.read(index, param);
    } finally {
      reader.dispose();
    }
  }

  static void assertWithin(int tolerance, int[] expected, int[] actual) {
    assertEquals(expected.length, actual.length);
    for (int i = 0; i < expected.length; i++) {
      for (int shift = 0; shift < 32; shift += 8) {
        int difference = Math.abs((expected[i] >>> shift & 0xFF) - (actual[i] >>> shift & 0xFF));
        assertTrue(difference <= tolerance, "pixel " + i + ": " + Integer.toHexString(expected[i]) + " against "
            + Integer.toHexString(actual[i]));
      }
    }
  }

  /** The image's samples as ARGB ints, whatever colour space they are in. */
  static int[] samplesOf(BufferedImage image) {
    return com.brackwell.tessary.imageio.ColorProfiles.withColorSpace(image, ColorSpace.getInstance(ColorSpace.CS_sRGB))
        .getRGB(0, 0, image.getWidth(), image.getHeight(), null, 0, image.getWidth());
  }

  /**
   * A still and an animation's frames come back as the file's samples in the profile's colour
   * space, whose colours are the oracle's; or converted to sRGB when asked, the same colours.
   */
  @ParameterizedTest(name = "{0}")
  @MethodSource("profiles")
  void readerGivesTheProfilesColours(String name, byte[] profile) throws Exception {
    int[] argb = samples();
    EncodeOptions lossless = EncodeOptions.builder().lossless(true).exact(true).metadata(profile, null, null).build();
    byte[] still = StillEncoder.encodeToBytes(rgba(argb), WIDTH, HEIGHT, lossless);
    int[] shifted = argb.clone();
    for (int i = 0; i < shifted.length; i++) shifted[i] ^= 0x00305070;
    byte[] animation;
    try (AnimationEncoder encoder = new AnimationEncoder(WIDTH, HEIGHT, lossless.toBuilder().loopCount(0).build())) {
      encoder.addFrame(rgba(shifted), 100);
      encoder.addFrame(rgba(argb), 100);
      animation = encoder.finishToBytes();
    }
    int[] expected = oracle(argb, profile);
    for (byte[] file : List.of(still, animation)) {
      int index = file == still ? 0 : 1;
      BufferedImage inProfile = read(file, index, false);
      assertTrue(inProfile.getColorModel().getColorSpace() instanceof ICC_ColorSpace);
      assertFalse(inProfile.getColorModel().getColorSpace().isCS_sRGB());
      assertArrayEquals(argb, samplesOf(inProfile), "the samples as stored");
      // Java2D converts pixel by pixel in floats, ColorConvertOp in LittleCMS's 8-bit transform.
      assertWithin(2, expected, inProfile.getRGB(0, 0, WIDTH, HEIGHT, null, 0, WIDTH));
      BufferedImage drawn = new BufferedImage(WIDTH, HEIGHT, BufferedImage.TYPE_INT_ARGB);
      java.awt.Graphics2D graphics = drawn.createGraphics();
      graphics.setComposite(java.awt.AlphaComposite.Src);
      graphics.drawImage(inProfile, 0, 0, null);
      graphics.dispose();
      assertWithin(2, expected, drawn.getRGB(0, 0, WIDTH, HEIGHT, null, 0, WIDTH));
      BufferedImage converted = read(file, index, true);
      assertTrue(converted.getColorModel().getColorSpace().isCS_sRGB());
      assertArrayEquals(expected, converted.getRGB(0, 0, WIDTH, HEIGHT, null, 0, WIDTH), "converted colours");
    }
  }

  /**
   * An image read in a profile's colours and written again keeps its samples and colours: with the
   * stream metadata the very profile bytes, without it the image's own profile.
   */
  @ParameterizedTest(name = "{0}")
  @MethodSource("profiles")
  void writerKeepsTheProfile(String name, byte[] profile) throws Exception {
    int[] argb = samples();
    byte[] file = StillEncoder.encodeToBytes(rgba(argb), WIDTH, HEIGHT,
        EncodeOptions.builder().lossless(true).exact(true).metadata(profile, "Exif\0\0x".getBytes(), null).build());
    WebPImageReader reader = (WebPImageReader) ImageIO.getImageReadersByFormatName("webp").next();
    reader.setInput(ImageIO.createImageInputStream(new ByteArrayInputStream(file)));
    BufferedImage image = reader.read(0);
    WebPStreamMetadata metadata = reader.getStreamMetadata();
    reader.dispose();
    assertArrayEquals(profile, metadata.iccProfile());
    for (WebPStreamMetadata given : new WebPStreamMetadata[] {metadata, null}) {
      ImageWriter writer = ImageIO.getImageWritersByFormatName("webp").next();
      com.brackwell.tessary.imageio.WebPImageWriteParam param =
          (com.brackwell.tessary.imageio.WebPImageWriteParam) writer.getDefaultWriteParam();
      param.setEncodeOptions(EncodeOptions.builder().lossless(true).exact(true).build());
      ByteArrayOutputStream written = new ByteArrayOutputStream();
      try (ImageOutputStream out = ImageIO.createImageOutputStream(written)) {
        writer.setOutput(out);
        writer.write(given, new IIOImage(image, null, null), param);
      }
      writer.dispose();
      try (Tessary again = Tessary.open(written.toByteArray())) {
        if (given != null) {
          assertArrayEquals(profile, again.iccProfile());
          assertArrayEquals(metadata.exifMetadata(), again.exifMetadata());
        }
        int[] pixels = new int[WIDTH * HEIGHT];
        again.nextFrame(pixels, 0, WIDTH);
        assertArrayEquals(argb, pixels, "the samples, unconverted");
        assertArrayEquals(oracle(argb, profile), oracle(argb, again.iccProfile()), "the same colours");
      }
    }
  }

  /** Files whose profile is sRGB's read as plain sRGB images; so do files without one. */
  @Test
  void anSrgbProfileReadsAsSrgb() throws Exception {
    int[] argb = samples();
    byte[] srgb = ICC_Profile.getInstance(ColorSpace.CS_sRGB).getData();
    for (byte[] profile : new byte[][] {srgb, null}) {
      BufferedImage image = read(still(argb, profile), 0, false);
      assertEquals(BufferedImage.TYPE_INT_ARGB, image.getType());
      assertArrayEquals(argb, image.getRGB(0, 0, WIDTH, HEIGHT, null, 0, WIDTH));
    }
  }

  /**
   * A profile that Java loads but cannot convert through reads as the file's samples, through
   * ImageIO.read and a reader alike, with a warning at every read; nothing throws.
   */
  @Test
  void anUnusableProfileReadsAsTheSamplesWithAWarningEachTime() throws Exception {
    int[] argb = samples();
    List<Object[]> tags = displayP3Tags();
    java.util.Map<String, byte[]> broken = new java.util.LinkedHashMap<>();
    broken.put("no tone curves", profileOf(tags.stream().filter(t -> !((String) t[0]).endsWith("TRC")).toList()));
    broken.put("no tags", profileOf(List.of()));
    broken.put("a tag of no bytes", profileOf(tags.stream()
        .map(t -> ((String) t[0]).equals("rXYZ") ? new Object[] {"rXYZ", new byte[0]} : t).toList()));
    for (java.util.Map.Entry<String, byte[]> profile : broken.entrySet()) {
      byte[] webp = still(argb, profile.getValue());
      BufferedImage plain = ImageIO.read(new ByteArrayInputStream(webp));
      assertEquals(BufferedImage.TYPE_INT_ARGB, plain.getType(), profile.getKey());
      assertArrayEquals(argb, plain.getRGB(0, 0, WIDTH, HEIGHT, null, 0, WIDTH), profile.getKey());
      WebPImageReader reader = (WebPImageReader) ImageIO.getImageReadersByFormatName("webp").next();
      List<String> warnings = new ArrayList<>();
      reader.addIIOReadWarningListener((source, warning) -> warnings.add(warning));
      reader.setInput(ImageIO.createImageInputStream(new ByteArrayInputStream(webp)));
      assertEquals(WIDTH, reader.getWidth(0), profile.getKey());
      reader.getImageTypes(0).forEachRemaining(type -> assertEquals(ColorSpace.TYPE_RGB,
          type.getColorModel().getColorSpace().getType()));
      for (int read = 0; read < 2; read++) {
        assertArrayEquals(argb, reader.read(0).getRGB(0, 0, WIDTH, HEIGHT, null, 0, WIDTH), profile.getKey());
      }
      assertEquals(2, warnings.size(), profile.getKey() + ": " + warnings);
      assertTrue(warnings.get(0).startsWith("the file's ICC profile cannot be used"), warnings.get(0));
      reader.dispose();
    }
  }

  /**
   * The tool: decode writes the profile into its PNG (iCCP), encode takes a PNG's and a JPEG's
   * profile into the WebP (ICCP), as cwebp -metadata icc does, and --strip-metadata drops it.
   */
  @Test
  void theToolCarriesProfilesThroughPngAndJpeg() throws Exception {
    byte[] profile = displayP3();
    int[] argb = samples();
    Path webp = Files.write(dir.resolve("p3.webp"), still(argb, profile));
    Path png = dir.resolve("p3.png");
    assertEquals(0, CliTest.run("decode", webp.toString(), png.toString()).status());
    assertArrayEquals(profile, pngProfile(Files.readAllBytes(png)));

    Path again = dir.resolve("again.webp");
    assertEquals(0, CliTest.run("encode", png.toString(), again.toString()).status());
    Path cwebp = dir.resolve("cwebp.webp");
    ToolParityTest.tool(cwebp, "cwebp", "-quiet", "-metadata", "icc", png.toString(), "-o", cwebp.toString());
    assertArrayEquals(Files.readAllBytes(cwebp), Files.readAllBytes(again));
    assertEquals(0, CliTest.run("encode", png.toString(), again.toString(), "--strip-metadata").status());
    try (Tessary stripped = Tessary.open(Files.readAllBytes(again))) {
      assertNull(stripped.iccProfile());
    }

    // The JDK writes a JPEG of an image in a profile's colours with that profile.
    BufferedImage inP3 = com.brackwell.tessary.imageio.ColorProfiles.withColorSpace(
        new BufferedImage(WIDTH, HEIGHT, BufferedImage.TYPE_3BYTE_BGR),
        new ICC_ColorSpace(ICC_Profile.getInstance(profile)));
    Path jpeg = dir.resolve("p3.jpg");
    assertTrue(ImageIO.write(inP3, "jpeg", jpeg.toFile()));
    Path fromJpeg = dir.resolve("from-jpeg.webp");
    assertEquals(0, CliTest.run("encode", jpeg.toString(), fromJpeg.toString()).status());
    ToolParityTest.tool(cwebp, "cwebp", "-quiet", "-metadata", "icc", jpeg.toString(), "-o", cwebp.toString());
    try (Tessary ours = Tessary.open(Files.readAllBytes(fromJpeg));
        Tessary theirs = Tessary.open(Files.readAllBytes(cwebp))) {
      assertArrayEquals(theirs.iccProfile(), ours.iccProfile());
    }
  }

  /** The tool's screenshot is the samples with the profile, as decode writes them. */
  @Test
  void theScreenshotCarriesTheProfile() throws Exception {
    byte[] profile = displayP3();
    int[] argb = samples();
    Path webp = Files.write(dir.resolve("p3.webp"), still(argb, profile));
    Path shot = dir.resolve("shot.png");
    assertEquals(0, CliTest.run("view", webp.toString(), "--screenshot", shot.toString(), "--at", "0").status());
    assertArrayEquals(profile, pngProfile(Files.readAllBytes(shot)));
    assertArrayEquals(argb, ImageIO.read(shot.toFile()).getRGB(0, 0, WIDTH, HEIGHT, null, 0, WIDTH));
  }

  /** The Bitmap road's colour space names: Android's, from the profile's primaries and curve. */
  @Test
  void profilesNameAndroidsColorSpaces() {
    assertEquals("SRGB", ProfileColorSpace.androidName(ICC_Profile.getInstance(ColorSpace.CS_sRGB).getData()));
    assertEquals("LINEAR_SRGB",
        ProfileColorSpace.androidName(ICC_Profile.getInstance(ColorSpace.CS_LINEAR_RGB).getData()));
    assertEquals("DISPLAY_P3", ProfileColorSpace.androidName(displayP3()));
    assertNull(ProfileColorSpace.androidName(ICC_Profile.getInstance(ColorSpace.CS_GRAY).getData()));
    assertNull(ProfileColorSpace.androidName(ICC_Profile.getInstance(ColorSpace.CS_PYCC).getData()));
    assertNull(ProfileColorSpace.androidName(new byte[] {1, 2, 3}));
    assertNull(ProfileColorSpace.androidName(null));
    // Display P3's primaries name it only with its curve on all three channels.
    byte[] gamma18 = ByteBuffer.allocate(14).put("curv".getBytes()).putInt(0).putInt(1).putShort((short) 0x01CD)
        .array();
    byte[] bt2020Curve = ByteBuffer.allocate(12 + 20).put("para".getBytes()).putInt(0).putShort((short) 3)
        .putShort((short) 0).putInt(fixed(1 / 0.45)).putInt(fixed(1 / 1.0993)).putInt(fixed(0.0993 / 1.0993))
        .putInt(fixed(1 / 4.5)).putInt(fixed(0.08145)).array();
    record Named(String name, String expected, java.util.function.UnaryOperator<Object[]> change) {}
    List<Named> variants = List.of(
        new Named("P3 primaries, gamma 1.8", null, t -> ((String) t[0]).endsWith("TRC") ? new Object[] {t[0], gamma18} : t),
        new Named("P3, a green curve of gamma 1.8", null, t -> t[0].equals("gTRC") ? new Object[] {t[0], gamma18} : t),
        new Named("P3 primaries, BT.2020's curve", null,
            t -> ((String) t[0]).endsWith("TRC") ? new Object[] {t[0], bt2020Curve} : t),
        new Named("BT.2020", "BT2020", t -> ((String) t[0]).endsWith("TRC") ? new Object[] {t[0], bt2020Curve}
            : t[0].equals("rXYZ") ? new Object[] {"rXYZ", xyz(0.6734, 0.2790, -0.0019)}
            : t[0].equals("gXYZ") ? new Object[] {"gXYZ", xyz(0.1656, 0.6753, 0.0299)}
            : t[0].equals("bXYZ") ? new Object[] {"bXYZ", xyz(0.1251, 0.0456, 0.7968)} : t));
    for (Named variant : variants) {
      assertEquals(variant.expected(),
          ProfileColorSpace.androidName(profileOf(displayP3Tags().stream().map(variant.change()).toList())),
          variant.name());
    }
    // Damaged profiles name nothing, or a space, and never throw.
    java.util.Random random = new java.util.Random(7);
    byte[] p3 = displayP3();
    for (int i = 0; i < 2000; i++) {
      byte[] damaged = java.util.Arrays.copyOf(p3, random.nextInt(p3.length + 1));
      for (int j = 0; j < 4 && damaged.length > 0; j++) damaged[random.nextInt(damaged.length)] = (byte) random.nextInt();
      ProfileColorSpace.androidName(damaged);
    }
  }

  /** The profile in a PNG's iCCP chunk, inflated. */
  static byte[] pngProfile(byte[] png) throws Exception {
    ByteBuffer chunks = ByteBuffer.wrap(png).position(8);
    while (chunks.remaining() >= 12) {
      int length = chunks.getInt();
      byte[] type = new byte[4];
      chunks.get(type);
      byte[] body = new byte[length];
      chunks.get(body);
      chunks.getInt();
      if (new String(type).equals("iCCP")) {
        int name = 0;
        while (body[name] != 0) name++;
        java.util.zip.Inflater inflater = new java.util.zip.Inflater();
        inflater.setInput(body, name + 2, body.length - name - 2);
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        byte[] buffer = new byte[4096];
        while (!inflater.finished()) out.write(buffer, 0, inflater.inflate(buffer));
        inflater.end();
        return out.toByteArray();
      }
    }
    return null;
  }
}
