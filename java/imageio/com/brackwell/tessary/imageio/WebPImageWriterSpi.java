package com.brackwell.tessary.imageio;

import java.util.Locale;
import javax.imageio.ImageTypeSpecifier;
import javax.imageio.ImageWriter;
import javax.imageio.spi.ImageWriterSpi;
import javax.imageio.spi.ServiceRegistry;
import javax.imageio.stream.ImageOutputStream;

/**
 * Registers {@link WebPImageWriter} with {@code javax.imageio}, under the names, suffix and MIME
 * type of {@link WebPImageReaderSpi}. Found on the class path as a service; it loads no native
 * code until a writer writes.
 */
public final class WebPImageWriterSpi extends ImageWriterSpi {
  /** The provider, as the service registry makes it. */
  public WebPImageWriterSpi() {
    super("Brackwell", WebPImageReaderSpi.version(), WebPImageReaderSpi.NAMES, WebPImageReaderSpi.SUFFIXES,
        WebPImageReaderSpi.MIME_TYPES, WebPImageWriter.class.getName(), new Class<?>[] {ImageOutputStream.class},
        new String[] {WebPImageReaderSpi.class.getName()}, false, null, null, null, null, false, null, null, null,
        null);
  }

  /** Any image with a colour model: its pixels are converted to RGBA first. */
  @Override
  public boolean canEncodeImage(ImageTypeSpecifier type) {
    return type.getColorModel() != null;
  }

  /** Ahead of the WebP writers registered before it. */
  @Override
  public void onRegistration(ServiceRegistry registry, Class<?> category) {
    if (category == ImageWriterSpi.class) PluginOrder.aheadOfOtherWebPPlugins(registry, ImageWriterSpi.class, this);
  }

  @Override
  public ImageWriter createWriterInstance(Object extension) {
    return new WebPImageWriter(this);
  }

  @Override
  public String getDescription(Locale locale) {
    return "WebP stills and animations, encoded by libwebp through Tessary";
  }
}
