package com.brackwell.tessary;

import java.io.IOException;
import java.io.InputStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;

/** The desktop jar's own copy of the native library, loaded from a private folder. */
final class JarLibrary {
  private JarLibrary() {}

  /**
   * Loads the library at {@code resource} in the jar.
   *
   * @param resource the library's path in the jar
   * @param name the library's name, as {@code System.mapLibraryName} takes it
   * @throws IOException when the jar has no such library, or it cannot be copied out
   */
  static void load(String resource, String name) throws IOException {
    try (InputStream in = NativeLibrary.class.getResourceAsStream(resource)) {
      if (in == null) throw new IOException("not in the jar");
      // A folder of our own, owner-only on POSIX systems, under a fresh name:
      // nobody else can plant or swap the file between copy and load.
      Path folder = Files.createTempDirectory("tessary-");
      Path file = folder.resolve(System.mapLibraryName(name));
      try {
        Files.copy(in, file, StandardCopyOption.REPLACE_EXISTING);
        System.load(file.toString());
      } finally {
        if (!Files.deleteIfExists(file) || !Files.deleteIfExists(folder)) {
          file.toFile().deleteOnExit();
          folder.toFile().deleteOnExit();
        }
      }
    }
  }
}
