package com.brackwell.tessary.cli;

import com.brackwell.tessary.Tessary;
import com.brackwell.tessary.WebPInfo;
import java.nio.file.Path;
import picocli.CommandLine.ITypeConverter;
import picocli.CommandLine.TypeConversionException;

/** A size to show frames at, WIDTHxHEIGHT, as --size and --resize take it. */
record FrameSize(int width, int height) {
  /** Reads WxH, both sides 1 or more. */
  static final class Converter implements ITypeConverter<FrameSize> {
    @Override
    public FrameSize convert(String value) {
      String[] sides = value.split("x", -1);
      try {
        if (sides.length == 2) {
          FrameSize size = new FrameSize(Integer.parseInt(sides[0]), Integer.parseInt(sides[1]));
          if (size.width >= 1 && size.height >= 1) return size;
        }
      } catch (NumberFormatException e) {
        // Reported below like any other bad value.
      }
      throw new TypeConversionException("a size is WIDTHxHEIGHT, each 1 or more, not '" + value + "'");
    }
  }

  /** {@code width} wide, as high as the image's aspect ratio makes it (1 at least). */
  static FrameSize ofWidth(int width, WebPInfo info) {
    long height = Math.round((double) width * info.canvasHeight / info.canvasWidth);
    return new FrameSize(width, (int) Math.max(1, Math.min(height, Integer.MAX_VALUE)));
  }

  /** Has the decoder show this size from its first frame on; a size it refuses is a usage error. */
  void applyTo(Tessary decoder, WebPInfo info, Path image) throws CliError {
    try {
      decoder.setTargetSize(width, height, info);
    } catch (IllegalArgumentException refused) {
      // The library's own reason: too large, or a height too fine for a tall animation.
      throw CliError.usage(image + " is " + info.canvasWidth + " x " + info.canvasHeight + ": " + refused.getMessage());
    }
  }
}
