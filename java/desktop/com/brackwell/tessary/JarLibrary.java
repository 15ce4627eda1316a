package com.brackwell.tessary;

import java.io.IOException;
import java.io.InputStream;
import java.nio.file.DirectoryStream;
import java.nio.file.Files;
import java.nio.file.LinkOption;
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
      Path folder = Files.createTempDirectory(FOLDER_PREFIX);
      Path file = folder.resolve(System.mapLibraryName(name));
      try {
        Files.copy(in, file, StandardCopyOption.REPLACE_EXISTING);
        System.load(file.toString());
      } finally {
        // Linux lets a loaded library's file go at once; Windows keeps a
        // loaded DLL's file until the process ends, so the next load
        // removes what earlier processes left.
        if (!deleted(file) || !deleted(folder)) {
          file.toFile().deleteOnExit();
          folder.toFile().deleteOnExit();
          removeLeftovers(folder.getParent(), folder);
        }
      }
    }
  }

  private static final String FOLDER_PREFIX = "tessary-";

  private static boolean deleted(Path path) {
    try {
      Files.deleteIfExists(path);
      return true;
    } catch (IOException inUse) {
      return false;
    }
  }

  // A folder this old was loaded from or given up long ago: one that another
  // process has just made, and not yet loaded from, is left alone.
  private static final long LEFTOVER_AGE_MS = 10 * 60 * 1000;

  /** Folders of earlier loads beside {@code ours} whose library is no longer in use. */
  private static void removeLeftovers(Path temporary, Path ours) {
    if (temporary == null) return;
    long before = System.currentTimeMillis() - LEFTOVER_AGE_MS;
    try (DirectoryStream<Path> folders = Files.newDirectoryStream(temporary, FOLDER_PREFIX + "*")) {
      for (Path folder : folders) {
        if (folder.equals(ours) || !Files.isDirectory(folder, LinkOption.NOFOLLOW_LINKS)
            || Files.getLastModifiedTime(folder, LinkOption.NOFOLLOW_LINKS).toMillis() > before) {
          continue;
        }
        try (DirectoryStream<Path> files = Files.newDirectoryStream(folder)) {
          for (Path file : files) deleted(file);
        }
        deleted(folder);
      }
    } catch (IOException | SecurityException unreadable) {
      // Leftovers are for the next load to try again.
    }
  }
}
