package com.brackwell.tessary.imageio;

import com.brackwell.tessary.WebPFrame;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import javax.imageio.metadata.IIOMetadataNode;

/**
 * What a WebP file says about one frame, in the native format {@value
 * WebPMetadataFormat.Image#NAME} (see {@link WebPMetadataFormat.Image}), and in the standard
 * format's Chroma, Compression, Dimension and Transparency nodes. A writer takes {@code
 * durationMs} from the image metadata of each frame of a sequence.
 */
public final class WebPImageMetadata extends WebPMetadata {
  /** Metadata for writing: a frame of 100 ms. */
  public WebPImageMetadata() {
    this(Map.of("durationMs", "100"));
  }

  private WebPImageMetadata(Map<String, String> values) {
    super(true, WebPMetadataFormat.Image.NAME, WebPMetadataFormat.Image.class.getName(), "WebPFrame", values,
        List.of("durationMs"));
  }

  static WebPImageMetadata of(WebPFrame frame) {
    Map<String, String> values = new LinkedHashMap<>();
    values.put("x", Integer.toString(frame.x()));
    values.put("y", Integer.toString(frame.y()));
    values.put("width", Integer.toString(frame.width()));
    values.put("height", Integer.toString(frame.height()));
    values.put("durationMs", Integer.toString(frame.durationMs()));
    values.put("endTimeMs", Integer.toString(frame.endTimeMs()));
    values.put("lossless", frame.isLossless() ? "TRUE" : "FALSE");
    values.put("alpha", frame.hasAlpha() ? "TRUE" : "FALSE");
    values.put("blend", frame.blends() ? "TRUE" : "FALSE");
    values.put("disposeToBackground", frame.disposesToBackground() ? "TRUE" : "FALSE");
    values.put("keyFrame", frame.isKeyFrame() ? "TRUE" : "FALSE");
    return new WebPImageMetadata(values);
  }

  /**
   * How long the frame shows.
   *
   * @return milliseconds
   */
  public int durationMs() {
    return intAttribute("durationMs");
  }

  @Override
  protected IIOMetadataNode getStandardChromaNode() {
    IIOMetadataNode chroma = new IIOMetadataNode("Chroma");
    chroma.appendChild(node("ColorSpaceType", "name", "RGB"));
    chroma.appendChild(node("NumChannels", "value", booleanAttribute("alpha") ? "4" : "3"));
    chroma.appendChild(node("BlackIsZero", "value", "TRUE"));
    return chroma;
  }

  @Override
  protected IIOMetadataNode getStandardCompressionNode() {
    if (getAttribute("lossless") == null) return null;
    IIOMetadataNode compression = new IIOMetadataNode("Compression");
    boolean lossless = booleanAttribute("lossless");
    compression.appendChild(node("CompressionTypeName", "value", lossless ? "VP8L" : "VP8"));
    compression.appendChild(node("Lossless", "value", lossless ? "TRUE" : "FALSE"));
    compression.appendChild(node("NumProgressiveScans", "value", "1"));
    return compression;
  }

  @Override
  protected IIOMetadataNode getStandardDimensionNode() {
    IIOMetadataNode dimension = new IIOMetadataNode("Dimension");
    dimension.appendChild(node("ImageOrientation", "value", "Normal"));
    if (getAttribute("x") != null) {
      dimension.appendChild(node("HorizontalPixelOffset", "value", getAttribute("x")));
      dimension.appendChild(node("VerticalPixelOffset", "value", getAttribute("y")));
    }
    return dimension;
  }

  @Override
  protected IIOMetadataNode getStandardTransparencyNode() {
    IIOMetadataNode transparency = new IIOMetadataNode("Transparency");
    transparency.appendChild(node("Alpha", "value", booleanAttribute("alpha") ? "nonpremultiplied" : "none"));
    return transparency;
  }

  private static IIOMetadataNode node(String name, String attribute, String value) {
    IIOMetadataNode node = new IIOMetadataNode(name);
    node.setAttribute(attribute, value);
    return node;
  }
}
