import com.brackwell.tessary.NativeLibrary;

/** Prints the desktop jar's folder for a system and processor, as the library loader names it. */
public class PlatformName {
  public static void main(String[] args) {
    System.out.print(NativeLibrary.platformOf(args[0], args[1]));
  }
}
