package com.brackwell.tessary.imageio;

import javax.imageio.ImageTypeSpecifier;
import javax.imageio.metadata.IIOMetadataFormat;
import javax.imageio.metadata.IIOMetadataFormatImpl;

/**
 * The native metadata formats of {@link WebPImageReader} and {@link WebPImageWriter}: {@link
 * Stream} for the file, {@link Image} for each frame. Each is one element of attributes.
 */
public abstract class WebPMetadataFormat extends IIOMetadataFormatImpl {
  WebPMetadataFormat(String rootName) {
    super(rootName, CHILD_POLICY_EMPTY);
  }

  @Override
  public boolean canNodeAppear(String elementName, ImageTypeSpecifier imageType) {
    return elementName.equals(getRootName());
  }

  void addNumber(String name, int min, int max) {
    addAttribute(getRootName(), name, DATATYPE_INTEGER, true, null, Integer.toString(min), Integer.toString(max),
        true, true);
  }

  void addFlag(String name) {
    addBooleanAttribute(getRootName(), name, false, false);
  }

  /**
   * The whole file, in the format {@value #NAME}: element {@code WebPStream} with {@code
   * canvasWidth}, {@code canvasHeight}, {@code frameCount}, {@code loopCount} (0 plays for ever;
   * the one a writer takes), {@code backgroundColor} (ARGB as an unsigned number, as the file stores
   * it; players may ignore it) and {@code animated}.
   */
  public static final class Stream extends WebPMetadataFormat {
    /** The format's name. */
    public static final String NAME = "com_brackwell_tessary_webp_stream_1.0";

    private static final Stream INSTANCE = new Stream();

    private Stream() {
      super("WebPStream");
      addNumber("canvasWidth", 1, 16384);
      addNumber("canvasHeight", 1, 16384);
      addNumber("frameCount", 1, Integer.MAX_VALUE);
      addNumber("loopCount", 0, 65535);
      addAttribute(getRootName(), "backgroundColor", DATATYPE_STRING, true, null);
      addFlag("animated");
    }

    /**
     * The format, as {@code IIOMetadata.getMetadataFormat} asks for it.
     *
     * @return the one instance
     */
    public static IIOMetadataFormat getInstance() {
      return INSTANCE;
    }
  }

  /**
   * One frame, in the format {@value #NAME}: element {@code WebPFrame} with the rectangle on the
   * canvas ({@code x}, {@code y}, {@code width}, {@code height}), {@code durationMs} (the one a
   * writer takes), {@code endTimeMs} within the pass, and the flags {@code lossless}, {@code
   * alpha}, {@code blend}, {@code disposeToBackground} and {@code keyFrame}.
   */
  public static final class Image extends WebPMetadataFormat {
    /** The format's name. */
    public static final String NAME = "com_brackwell_tessary_webp_image_1.0";

    private static final Image INSTANCE = new Image();

    private Image() {
      super("WebPFrame");
      addNumber("x", 0, 16383);
      addNumber("y", 0, 16383);
      addNumber("width", 1, 16384);
      addNumber("height", 1, 16384);
      addNumber("durationMs", 0, 0xFFFFFF);
      addNumber("endTimeMs", 0, Integer.MAX_VALUE);
      addFlag("lossless");
      addFlag("alpha");
      addFlag("blend");
      addFlag("disposeToBackground");
      addFlag("keyFrame");
    }

    /**
     * The format, as {@code IIOMetadata.getMetadataFormat} asks for it.
     *
     * @return the one instance
     */
    public static IIOMetadataFormat getInstance() {
      return INSTANCE;
    }
  }

  /** Checks a value written to a number attribute against its range in the root's format. */
  static void checkValue(String rootName, String name, String value) {
    WebPMetadataFormat format = rootName.equals(Stream.INSTANCE.getRootName()) ? Stream.INSTANCE : Image.INSTANCE;
    long number;
    try {
      number = Long.parseLong(value);
    } catch (NumberFormatException e) {
      throw new IllegalArgumentException(name + " takes a whole number, not '" + value + "'");
    }
    long min = Long.parseLong(format.getAttributeMinValue(rootName, name));
    long max = Long.parseLong(format.getAttributeMaxValue(rootName, name));
    if (number < min || number > max) {
      throw new IllegalArgumentException(name + " takes " + min + " to " + max + ", not " + value);
    }
  }
}
