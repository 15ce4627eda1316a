package com.brackwell.tessary;

import java.io.File;
import java.io.IOException;
import java.io.InputStream;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;

/**
 * Loads the native library {@code libtessary} once, for every class of Tessary that needs it. It
 * is public only so that Tessary's classes in other packages can use it; applications need not
 * call it.
 *
 * <p>Places tried, in this order, until one works:
 *
 * <ol>
 *   <li>the file named by the system property {@value #LIBRARY_PROPERTY}, when it is set (and
 *       then nothing else);
 *   <li>{@code System.loadLibrary("tessary")}: the app's native library folder on Android, the
 *       caller's own {@code java.library.path} elsewhere;
 *   <li>off Android, the copy inside the jar for the running system and processor, {@code
 *       META-INF/native/OS-ARCH/}, for example {@code META-INF/native/linux-x86_64/libtessary.so}:
 *       copied into a new folder that only this user can enter, with a name of its own, loaded,
 *       and removed again at once (the loaded library stays mapped).
 * </ol>
 *
 * <p>When none works, one {@link UnsatisfiedLinkError} names each place tried and why it failed.
 */
public final class NativeLibrary {
  /** System property naming the library file to load, overriding every other place. */
  public static final String LIBRARY_PROPERTY = "com.brackwell.tessary.library";

  private static final String NAME = "tessary";
  private static boolean loaded;

  private NativeLibrary() {}

  /** Loads the library unless it is loaded already. */
  public static synchronized void load() {
    if (loaded) return;
    loadFromFirstPlace();
    loaded = true;
  }

  private static void loadFromFirstPlace() {
    String explicit = System.getProperty(LIBRARY_PROPERTY);
    if (explicit != null) {
      try {
        System.load(new File(explicit).getAbsolutePath());
      } catch (UnsatisfiedLinkError e) {
        throw new UnsatisfiedLinkError(
            "cannot load Tessary's native library from -D" + LIBRARY_PROPERTY + "=" + explicit + ": "
                + e.getMessage());
      }
      return;
    }
    List<String> failures = new ArrayList<>();
    try {
      System.loadLibrary(NAME);
      return;
    } catch (UnsatisfiedLinkError e) {
      failures.add("System.loadLibrary(\"" + NAME + "\"): " + e.getMessage());
      // An app's libraries come from its APK; a jar's copy is for desktops
      // (the Android jar has no copy to load).
      if (isAndroid()) {
        throw new UnsatisfiedLinkError("cannot load Tessary's native library; tried " + joined(failures));
      }
    }
    String resource = "/META-INF/native/" + platform() + "/" + System.mapLibraryName(NAME);
    try {
      JarLibrary.load(resource, NAME);
    } catch (IOException | UnsatisfiedLinkError e) {
      failures.add("the copy inside the jar, " + resource + ": " + e.getMessage());
      throw new UnsatisfiedLinkError(
          "cannot load Tessary's native library; tried " + joined(failures)
              + " (or name the file with -D" + LIBRARY_PROPERTY + "=PATH)");
    }
  }

  private static boolean isAndroid() {
    return "Dalvik".equals(System.getProperty("java.vm.name"));
  }

  /** The parts separated by "; " (String.join is newer than Android's API 23). */
  private static String joined(List<String> parts) {
    StringBuilder text = new StringBuilder();
    for (String part : parts) text.append(text.length() > 0 ? "; " : "").append(part);
    return text.toString();
  }

  /** The jar's name for the running system and processor, such as {@code linux-x86_64}. */
  static String platform() {
    return platformOf(System.getProperty("os.name", ""), System.getProperty("os.arch", ""));
  }

  /**
   * The jar's folder name for a system and processor, as Java names them ({@code os.name}, {@code
   * os.arch}) or as build tools do: {@code linux-x86_64}, {@code linux-aarch64}. The build asks
   * this method where to put each library, so that the loader and the jar always agree.
   *
   * @param osName the system, such as "Linux"
   * @param osArch the processor, such as "amd64", "x86_64" or "aarch64"
   * @return the folder name under {@code META-INF/native/}
   */
  public static String platformOf(String osName, String osArch) {
    String os = osName.toLowerCase(Locale.ROOT);
    String arch = osArch.toLowerCase(Locale.ROOT);
    if (os.startsWith("mac")) os = "macos";
    else if (os.startsWith("windows")) os = "windows";
    if (arch.equals("amd64") || arch.equals("x86-64")) arch = "x86_64";
    else if (arch.equals("arm64")) arch = "aarch64";
    return os + "-" + arch;
  }
}
