package com.brackwell.tessary;

import java.io.IOException;

/** On Android the library comes from the app's native library folder only: the jar holds none. */
final class JarLibrary {
  private JarLibrary() {}

  /**
   * Refuses: an Android jar carries no library.
   *
   * @param resource the library's path in a desktop jar
   * @param name the library's name
   * @throws IOException always
   */
  static void load(String resource, String name) throws IOException {
    throw new IOException("the Android jar holds no native library: the app's NDK build makes " + name);
  }
}
