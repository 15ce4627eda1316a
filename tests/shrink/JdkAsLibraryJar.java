import java.io.FileOutputStream;
import java.io.IOException;
import java.net.URI;
import java.nio.file.FileSystem;
import java.nio.file.FileSystems;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import java.util.jar.JarEntry;
import java.util.jar.JarOutputStream;
import java.util.stream.Collectors;
import java.util.stream.Stream;

/**
 * Writes the running JDK's java.base, java.desktop and java.xml classes (the ImageIO plugins
 * build on the latter two) into a jar, marked as Java 11 class files, for a shrinker that reads no
 * newer ones (Debian's ProGuard 6) to resolve library classes against.
 * Only the version number changes; the shrinker reads the classes' names and members, nothing
 * newer.
 *
 *   java JdkAsLibraryJar.java OUT.jar
 */
public class JdkAsLibraryJar {
  public static void main(String[] args) throws IOException {
    FileSystem jrt = FileSystems.getFileSystem(URI.create("jrt:/"));
    try (JarOutputStream out = new JarOutputStream(new FileOutputStream(args[0]))) {
      for (String module : List.of("java.base", "java.desktop", "java.xml")) {
        Path base = jrt.getPath("/modules", module);
        List<Path> classes;
        try (Stream<Path> files = Files.walk(base)) {
          classes =
              files
                  .filter(f -> f.toString().endsWith(".class") && !f.endsWith("module-info.class"))
                  .collect(Collectors.toList());
        }
        for (Path file : classes) {
          byte[] bytes = Files.readAllBytes(file);
          bytes[6] = 0;
          bytes[7] = 55;
          out.putNextEntry(new JarEntry(base.relativize(file).toString()));
          out.write(bytes);
          out.closeEntry();
        }
      }
    }
  }
}
