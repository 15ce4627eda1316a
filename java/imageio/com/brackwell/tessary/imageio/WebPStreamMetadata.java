package com.brackwell.tessary.imageio;

import com.brackwell.tessary.WebPInfo;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

/**
 * What a WebP file says as a whole, in the native format {@value WebPMetadataFormat.Stream#NAME}
 * (see {@link WebPMetadataFormat.Stream}). A writer takes {@code loopCount} from the stream
 * metadata handed to {@code prepareWriteSequence}.
 */
public final class WebPStreamMetadata extends WebPMetadata {
  /** Metadata for writing: an animation that plays for ever. */
  public WebPStreamMetadata() {
    this(Map.of("loopCount", "0"));
  }

  private WebPStreamMetadata(Map<String, String> values) {
    super(false, WebPMetadataFormat.Stream.NAME, WebPMetadataFormat.Stream.class.getName(), "WebPStream", values,
        List.of("loopCount"));
  }

  static WebPStreamMetadata of(WebPInfo info) {
    Map<String, String> values = new LinkedHashMap<>();
    values.put("canvasWidth", Integer.toString(info.canvasWidth));
    values.put("canvasHeight", Integer.toString(info.canvasHeight));
    values.put("frameCount", Integer.toString(info.frameCount));
    values.put("loopCount", Integer.toString(info.loopCount));
    values.put("backgroundColor", Integer.toUnsignedString(info.backgroundColor));
    values.put("animated", info.frameCount > 1 ? "TRUE" : "FALSE");
    return new WebPStreamMetadata(values);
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
