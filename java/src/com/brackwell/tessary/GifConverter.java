package com.brackwell.tessary;

import java.io.IOException;
import java.util.Objects;

/**
 * Converts a GIF, animated or still, into an animated WebP exactly as libwebp's {@code gif2webp}
 * does: the same frames composed the same way (disposal, restore-to-previous, transparency, local
 * palettes, interlace), frames of 10 ms or less shown for 100 ms as browsers show them, the GIF's
 * background colour and loop count, and the same bytes for the same options.
 *
 * <pre>{@code
 * byte[] webp = GifConverter.toWebP(gifBytes, GifConverter.defaultOptions(), true);   // lossless
 * byte[] small = GifConverter.toWebP(gifBytes, EncodeOptions.builder().quality(75).build(), true);
 * }</pre>
 *
 * <p>Options: {@link EncodeOptions} as for {@link AnimationEncoder}, but that the GIF's own loop
 * count is used, and key frame distances left at 0 take {@code gif2webp}'s (9 to 17 frames
 * lossless, 3 to 5 lossy). {@link #defaultOptions()} are {@code gif2webp}'s defaults; lossy at
 * quality Q is {@code gif2webp -lossy -q Q}, and {@link EncodeOptions#allowMixed()} is {@code
 * -mixed}. A size target ({@link EncodeOptions#maxBytes()}) works as for animations.
 *
 * <p>Metadata: when kept, the GIF's first ICC profile and first XMP packet become the WebP's ICCP
 * and XMP chunks, as {@code gif2webp -metadata all} keeps them.
 *
 * <p>Threads: any number of conversions may run at once, from any threads. Lifetime and cost:
 * nothing is kept between calls; while one runs it holds a copy of the GIF, three canvases of its
 * screen size (4 bytes a pixel each) and libwebp's animation encoder, and takes about as long as
 * {@code gif2webp}.
 *
 * <p>Needs a build of the library with giflib inside, as the desktop jar is; an Android build
 * given no giflib source throws {@link UnsupportedOperationException}.
 */
public final class GifConverter {
  static {
    NativeLibrary.load();
  }

  private static final EncodeOptions DEFAULTS = EncodeOptions.builder().lossless(true).build();

  private GifConverter() {}

  /**
   * {@code gif2webp}'s defaults: lossless at effort 75, method 4, key frames every 9 to 17 frames.
   *
   * @return the options
   */
  public static EncodeOptions defaultOptions() {
    return DEFAULTS;
  }

  /**
   * Converts a GIF into the bytes of a WebP file.
   *
   * @param gif the GIF file's bytes
   * @param options how the frames are encoded
   * @param keepMetadata whether the GIF's ICC profile and XMP packet are kept
   * @return the WebP file's bytes
   * @throws IOException when the GIF is malformed (the message says how), its screen is larger than
   *     the {@linkplain Limits#pixelBudget() pixel budget}, its frames ask for more work than its
   *     bytes allow (the {@linkplain Limits#workBudget() work budget}), or encoding fails
   * @throws IllegalArgumentException when libwebp refuses the options
   * @throws OutOfMemoryError when libwebp runs out of memory
   * @throws UnsupportedOperationException when this build of the library reads no GIFs
   */
  public static byte[] toWebP(byte[] gif, EncodeOptions options, boolean keepMetadata) throws IOException {
    return convert(gif, null, options, keepMetadata);
  }

  /**
   * Converts a GIF into a WebP file, written whole or not at all: a file already at {@code path}
   * is replaced only once the new one is complete.
   *
   * @param gif the GIF file's bytes
   * @param path the WebP file to write
   * @param options how the frames are encoded
   * @param keepMetadata whether the GIF's ICC profile and XMP packet are kept
   * @throws IOException when the GIF is malformed, its screen is larger than the {@linkplain
   *     Limits#pixelBudget() pixel budget}, its frames ask for more work than its bytes allow,
   *     encoding fails or the file cannot be written
   * @throws IllegalArgumentException when libwebp refuses the options
   * @throws OutOfMemoryError when libwebp runs out of memory
   * @throws UnsupportedOperationException when this build of the library reads no GIFs
   */
  public static void toWebP(byte[] gif, String path, EncodeOptions options, boolean keepMetadata)
      throws IOException {
    Objects.requireNonNull(path, "path");
    convert(gif, path, options, keepMetadata);
  }

  private static byte[] convert(byte[] gif, String path, EncodeOptions options, boolean keepMetadata)
      throws IOException {
    Objects.requireNonNull(gif, "gif");
    Objects.requireNonNull(options, "options").requireNoReshaping("a GIF conversion");
    if (!nativeBuilt()) throw new UnsupportedOperationException("this build of the library reads no GIFs");
    return nativeConvert(gif, options, keepMetadata, path);
  }

  private static native boolean nativeBuilt();

  private static native byte[] nativeConvert(byte[] gif, EncodeOptions options, boolean keepMetadata, String path)
      throws IOException;
}
