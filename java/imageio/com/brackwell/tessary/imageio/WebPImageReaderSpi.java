package com.brackwell.tessary.imageio;

import java.io.IOException;
import java.util.Locale;
import javax.imageio.ImageReader;
import javax.imageio.spi.ImageReaderSpi;
import javax.imageio.spi.ServiceRegistry;
import javax.imageio.stream.ImageInputStream;

/**
 * Registers {@link WebPImageReader} with {@code javax.imageio}: format names {@code webp} and
 * {@code WEBP}, suffix {@code webp}, MIME type {@code image/webp}. Found on the class path as a
 * service; it loads no native code until a reader reads.
 */
public final class WebPImageReaderSpi extends ImageReaderSpi {
  static final String[] NAMES = {"webp", "WEBP"};
  static final String[] SUFFIXES = {"webp"};
  static final String[] MIME_TYPES = {"image/webp"};

  /** The provider, as the service registry makes it. */
  public WebPImageReaderSpi() {
    super("Brackwell", version(), NAMES, SUFFIXES, MIME_TYPES, WebPImageReader.class.getName(),
        new Class<?>[] {ImageInputStream.class}, new String[] {"com.brackwell.tessary.imageio.WebPImageWriterSpi"}, false, null, null, null, null, false, null, null, null,
        null);
  }

  /** The library's version, from the jar's manifest. */
  static String version() {
    String version = WebPImageReaderSpi.class.getPackage().getImplementationVersion();
    return version != null ? version : "development";
  }

  @Override
  public boolean canDecodeInput(Object source) throws IOException {
    if (!(source instanceof ImageInputStream)) return false;
    ImageInputStream stream = (ImageInputStream) source;
    byte[] header = new byte[WebPFiles.HEADER_BYTES];
    stream.mark();
    try {
      return WebPFiles.readUpTo(stream, header, 0, header.length) == header.length && WebPFiles.isWebP(header);
    } finally {
      stream.reset();
    }
  }

  /** Ahead of the WebP readers registered before it. */
  @Override
  public void onRegistration(ServiceRegistry registry, Class<?> category) {
    if (category == ImageReaderSpi.class) PluginOrder.aheadOfOtherWebPPlugins(registry, ImageReaderSpi.class, this);
  }

  @Override
  public ImageReader createReaderInstance(Object extension) {
    return new WebPImageReader(this);
  }

  @Override
  public String getDescription(Locale locale) {
    return "WebP stills and animations, decoded by libwebp through Tessary";
  }
}
