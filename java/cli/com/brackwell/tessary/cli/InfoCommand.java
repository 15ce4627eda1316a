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
      "time and duration, read from the file without decoding; IMAGE -",
      "reads standard input"
    })
final class InfoCommand implements Callable<Integer> {
  static final String SYNOPSIS = "info IMAGE.webp";

  @ParentCommand TessaryCli cli;

  @Parameters(paramLabel = "IMAGE.webp", description = "the WebP image")
  Path image;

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
        return 0;
      }
      cli.out.printf("  frames       %d%n", info.frameCount);
      cli.out.printf("  loop count   %s%n", TessaryCli.loopCount(info));
      cli.out.printf("  background   #%08X%n", info.backgroundColor);
      cli.out.printf("  metadata     %s%n", metadata(decoder));
      // From the container alone: nothing is decoded.
      cli.out.println("  frame   end (ms)   duration (ms)");
      List<WebPFrame> frames = decoder.frameTable();
      for (int i = 0; i < frames.size(); i++) {
        cli.out.printf("  %5d   %8d   %13d%n", i + 1, frames.get(i).endTimeMs(), frames.get(i).durationMs());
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
