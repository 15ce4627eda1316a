package com.brackwell.tessary.cli;

import com.brackwell.tessary.Tessary;
import com.brackwell.tessary.WebPFrame;
import com.brackwell.tessary.WebPInfo;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.Callable;
import picocli.CommandLine.Command;
import picocli.CommandLine.Parameters;
import picocli.CommandLine.ParentCommand;

@Command(
    name = "info",
    customSynopsis = "tessary " + InfoCommand.SYNOPSIS,
    description = {
      "canvas size, frame count, loop count, background colour, the ICC,",
      "EXIF and XMP metadata present and, for one pass, every frame's end",
      "time and duration, read from the file without decoding; --frames",
      "adds each frame's rectangle, compression, alpha, blending, disposal",
      "and whether it is a key frame; IMAGE - reads standard input"
    })
final class InfoCommand implements Callable<Integer> {
  static final String SYNOPSIS = "info IMAGE.webp [--frames]";

  @ParentCommand TessaryCli cli;

  @Parameters(paramLabel = "IMAGE.webp", description = "the WebP image")
  Path image;

  @picocli.CommandLine.Option(names = "--frames",
      description = "each frame's rectangle, compression, alpha, blending, disposal and key frames")
  boolean frames;

  @Override
  public Integer call() throws CliError {
    try (Tessary decoder = ImageFiles.open(image, cli.in)) {
      WebPInfo info = decoder.info();
      cli.out.println(image);
      cli.out.printf("  canvas       %d x %d%n", info.canvasWidth, info.canvasHeight);
      if (info.frameCount == 1) {
        cli.out.println("  still image  1 frame");
        cli.out.printf("  background   #%08X%n", info.backgroundColor);
        cli.out.printf("  metadata     %s%n", metadata(decoder));
        if (frames) {
          WebPFrame picture = decoder.frameTable().get(0);
          cli.out.printf("  picture      %s, %s%n", picture.isLossless() ? "lossless" : "lossy",
              picture.hasAlpha() ? "with alpha" : "opaque");
        }
        return 0;
      }
      cli.out.printf("  frames       %d%n", info.frameCount);
      cli.out.printf("  loop count   %s%n", TessaryCli.loopCount(info));
      cli.out.printf("  background   #%08X%n", info.backgroundColor);
      cli.out.printf("  metadata     %s%n", metadata(decoder));
      // From the container alone: nothing is decoded.
      List<WebPFrame> table = decoder.frameTable();
      if (!frames) {
        cli.out.println("  frame   end (ms)   duration (ms)");
        for (int i = 0; i < table.size(); i++) {
          cli.out.printf("  %5d   %8d   %13d%n", i + 1, table.get(i).endTimeMs(), table.get(i).durationMs());
        }
        return 0;
      }
      cli.out.println("  frame   end (ms)   duration (ms)   offset        size   picture    alpha  blend  dispose     key");
      for (int i = 0; i < table.size(); i++) {
        WebPFrame frame = table.get(i);
        cli.out.printf("  %5d   %8d   %13d   %6s   %9s   %-8s   %-5s  %-5s  %-10s  %s%n", i + 1, frame.endTimeMs(),
            frame.durationMs(), frame.x() + "," + frame.y(), frame.width() + "x" + frame.height(),
            frame.isLossless() ? "lossless" : "lossy", frame.hasAlpha() ? "yes" : "no", frame.blends() ? "yes" : "no",
            frame.disposesToBackground() ? "background" : "none", frame.isKeyFrame() ? "yes" : "no");
      }
      return 0;
    }
  }

  /** Which metadata the image carries, with sizes: "ICC 3144 bytes, XMP 512 bytes", or "none". */
  private static String metadata(Tessary decoder) {
    List<String> present = new ArrayList<>();
    String[] names = {"ICC", "EXIF", "XMP"};
    byte[][] chunks = {decoder.iccProfile(), decoder.exifMetadata(), decoder.xmpMetadata()};
    for (int i = 0; i < names.length; i++) {
      if (chunks[i] != null) present.add(names[i] + " " + chunks[i].length + " bytes");
    }
    return present.isEmpty() ? "none" : String.join(", ", present);
  }
}
