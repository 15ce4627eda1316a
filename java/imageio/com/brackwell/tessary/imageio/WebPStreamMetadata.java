package com.brackwell.tessary.imageio;

import com.brackwell.tessary.WebPInfo;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

/**
 * What a WebP file says as a whole, in the native format {@value WebPMetadataFormat.Stream#NAME}
 * (see {@link WebPMetadataFormat.Stream}), and the file's ICC profile, EXIF and XMP metadata as
 * bytes. A writer takes {@code loopCount} from the stream metadata handed to {@code
 * prepareWriteSequence}, and the ICC, EXIF and XMP chunks from the stream metadata of a still's
 * {@code write} or of the sequence; so a file read and written again keeps them.
 */
public final class WebPStreamMetadata extends WebPMetadata {
  private byte[] icc;
  private byte[] exif;
  private byte[] xmp;

  /** Metadata for writing: an animation that plays for ever. */
  public WebPStreamMetadata() {
    this(Map.of("loopCount", "0"));
  }

  private WebPStreamMetadata(Map<String, String> values) {
    super(false, WebPMetadataFormat.Stream.NAME, WebPMetadataFormat.Stream.class.getName(), "WebPStream", values,
        List.of("loopCount"));
  }

  static WebPStreamMetadata of(WebPInfo info, byte[] icc, byte[] exif, byte[] xmp) {
    Map<String, String> values = new LinkedHashMap<>();
    values.put("canvasWidth", Integer.toString(info.canvasWidth));
    values.put("canvasHeight", Integer.toString(info.canvasHeight));
    values.put("frameCount", Integer.toString(info.frameCount));
    values.put("loopCount", Integer.toString(info.loopCount));
    values.put("backgroundColor", Integer.toUnsignedString(info.backgroundColor));
    values.put("animated", info.frameCount > 1 ? "TRUE" : "FALSE");
    WebPStreamMetadata metadata = new WebPStreamMetadata(values);
    metadata.setChunks(icc, exif, xmp);
    return metadata;
  }

  /**
   * Sets the ICC profile, EXIF and XMP metadata that a writer puts into the file; null leaves a
   * kind out. The arrays are copied.
   *
   * @param icc the ICC profile, or null
   * @param exif the EXIF metadata, or null
   * @param xmp the XMP metadata, or null
   */
  public void setChunks(byte[] icc, byte[] exif, byte[] xmp) {
    this.icc = copy(icc);
    this.exif = copy(exif);
    this.xmp = copy(xmp);
  }

  /**
   * The ICC profile.
   *
   * @return a copy, or null for none
   */
  public byte[] iccProfile() {
    return copy(icc);
  }

  /**
   * The EXIF metadata.
   *
   * @return a copy, or null for none
   */
  public byte[] exifMetadata() {
    return copy(exif);
  }

  /**
   * The XMP metadata.
   *
   * @return a copy, or null for none
   */
  public byte[] xmpMetadata() {
    return copy(xmp);
  }

  private static byte[] copy(byte[] bytes) {
    return bytes != null ? bytes.clone() : null;
  }

  @Override
  public void reset() {
    super.reset();
    setChunks(null, null, null);
  }

  /**
   * The loop count.
   *
   * @return passes, 0 for ever
   */
  public int loopCount() {
    return intAttribute("loopCount");
  }
}
