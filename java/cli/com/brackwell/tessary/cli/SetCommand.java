package com.brackwell.tessary.cli;

import com.brackwell.tessary.ContainerEdit;
import java.io.IOException;
import java.nio.file.Path;
import java.util.concurrent.Callable;
import picocli.CommandLine.Command;
import picocli.CommandLine.Option;
import picocli.CommandLine.Parameters;
import picocli.CommandLine.ParentCommand;

@Command(
    name = "set",
    customSynopsis = "tessary " + SetCommand.SYNOPSIS,
    description = {
      "changes a WebP file's ICC profile, EXIF and XMP metadata or an",
      "animation's loop count and leaves its pictures as they are (the",
      "bytes webpmux -set and -strip make); --strip removes all three",
      "metadata kinds first; - reads standard input or writes standard output"
    })
final class SetCommand implements Callable<Integer> {
  static final String SYNOPSIS =
      "set IN.webp OUT.webp [--icc FILE] [--exif FILE] [--xmp FILE] [--loop N] [--strip]";

  @ParentCommand TessaryCli cli;

  @Parameters(index = "0", paramLabel = "IN.webp", description = "the WebP file")
  Path input;

  @Parameters(index = "1", paramLabel = "OUT.webp", description = "where the changed file goes")
  Path output;

  @Option(names = "--icc", paramLabel = "FILE", description = "the ICC profile to set")
  Path icc;

  @Option(names = "--exif", paramLabel = "FILE", description = "the EXIF metadata to set")
  Path exif;

  @Option(names = "--xmp", paramLabel = "FILE", description = "the XMP metadata to set")
  Path xmp;

  @Option(names = "--loop", paramLabel = "N", converter = EncodeCommand.LoopCount.class,
      description = "an animation's loop count, 0 for ever")
  Integer loop;

  @Option(names = "--strip", description = "remove the ICC profile, EXIF and XMP metadata")
  boolean strip;

  @Override
  public Integer call() throws CliError {
    if (icc == null && exif == null && xmp == null && loop == null && !strip) {
      throw CliError.usage("give what to change: --icc, --exif, --xmp, --loop or --strip");
    }
    long fromStandardInput = java.util.stream.Stream.of(input, icc, exif, xmp)
        .filter(file -> file != null && ImageFiles.isStandardStream(file)).count();
    if (fromStandardInput > 1) throw CliError.usage("- reads standard input for one file only");
    ContainerEdit.Builder edit = ContainerEdit.builder();
    if (strip) edit.stripAll();
    if (icc != null) edit.iccProfile(ImageFiles.read(icc, cli.in));
    if (exif != null) edit.exifMetadata(ImageFiles.read(exif, cli.in));
    if (xmp != null) edit.xmpMetadata(ImageFiles.read(xmp, cli.in));
    if (loop != null) edit.loopCount(loop);
    byte[] changed;
    try {
      changed = edit.build().applyTo(ImageFiles.read(input, cli.in));
    } catch (IOException | IllegalArgumentException e) {
      throw CliError.failure(input + ": " + e.getMessage());
    }
    ImageFiles.writeWhole(changed, output, cli.out);
    if (!ImageFiles.isStandardStream(output)) cli.out.printf("%s: %d bytes%n", output, changed.length);
    return 0;
  }
}
