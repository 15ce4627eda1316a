package com.brackwell.tessary.imageio;

import java.util.Iterator;
import javax.imageio.spi.ImageReaderWriterSpi;
import javax.imageio.spi.ServiceRegistry;

/**
 * Puts Tessary's providers ahead of other WebP plugins on the class path (TwelveMonkeys' among
 * them), so that {@code ImageIO.read} of a WebP file takes Tessary's reader whichever jar comes
 * first. The registry tells a provider only of its own registration, so the order is set against
 * the plugins registered before it; {@code ImageIO.scanForPlugins} registers the class path's in
 * its order.
 */
final class PluginOrder {
  private PluginOrder() {}

  static <T extends ImageReaderWriterSpi> void aheadOfOtherWebPPlugins(
      ServiceRegistry registry, Class<T> category, T ours) {
    Iterator<T> providers = registry.getServiceProviders(category, false);
    while (providers.hasNext()) {
      T other = providers.next();
      if (other != ours && readsOrWritesWebP(other)) registry.setOrdering(category, ours, other);
    }
  }

  private static boolean readsOrWritesWebP(ImageReaderWriterSpi provider) {
    String[] names = provider.getFormatNames();
    if (names == null) return false;
    for (String name : names) {
      if (name.equalsIgnoreCase("webp")) return true;
    }
    return false;
  }
}
