import com.brackwell.tessary.swing.AnimatedIcon;
import java.nio.file.Files;
import java.nio.file.Path;
import javax.swing.JFrame;
import javax.swing.JLabel;
import javax.swing.SwingUtilities;

/** Plays a WebP animation in a window: the icon decodes off the event thread and repaints itself. */
public class IconExample {
  public static void main(String[] args) throws Exception {
    AnimatedIcon icon = AnimatedIcon.of(Files.readAllBytes(Path.of(args[0])));
    SwingUtilities.invokeLater(() -> {
      JFrame window = new JFrame(args[0]);
      window.add(new JLabel(icon));
      window.pack();
      window.setDefaultCloseOperation(JFrame.EXIT_ON_CLOSE);
      window.setVisible(true);
    });
  }
}
