package com.brackwell.tessary.imageio;

import com.brackwell.tessary.AnimationEncoder;
import com.brackwell.tessary.EncodeOptions;
import com.brackwell.tessary.EncodedWebP;
import com.brackwell.tessary.StillEncoder;
import com.brackwell.tessary.Tessary;
import java.awt.Rectangle;
import java.awt.color.ColorSpace;
import java.awt.color.ICC_ColorSpace;
import java.awt.image.BufferedImage;
import java.awt.image.ColorModel;
import java.awt.image.RenderedImage;
import java.awt.image.WritableRaster;
import java.io.IOException;
import java.nio.ByteBuffer;
import java.util.Hashtable;
import javax.imageio.IIOException;
import javax.imageio.IIOImage;
import javax.imageio.ImageTypeSpecifier;
import javax.imageio.ImageWriteParam;
import javax.imageio.ImageWriter;
import javax.imageio.metadata.IIOMetadata;
import javax.imageio.spi.ImageWriterSpi;
import javax.imageio.stream.ImageOutputStream;

/**
 * Writes WebP stills and animations through {@code javax.imageio}, with libwebp through Tessary's
 * encoders: {@code ImageIO.write(image, "webp", out)} makes a still, {@link #prepareWriteSequence},
 * {@link #writeToSequence} and {@link #endWriteSequence} an animation. The bytes are those of
 * {@link StillEncoder#encodeToBytes(ByteBuffer, int, int, EncodeOptions)} and {@link
 * AnimationEncoder#finishToBytes()} at the same settings.
 *
 * <p>Pictures: any {@link RenderedImage}: indexed, grey, 3-byte BGR, premultiplied and custom
 * images are converted to straight RGBA first (see {@link WebPImageWriteParam} for the settings).
 * A side over 16383 pixels is refused. Rasters without a colour model are not taken ({@link
 * #canWriteRasters} is false).
 *
 * <p>Colours and metadata: the ICC profile, EXIF and XMP of the {@link WebPStreamMetadata} given
 * to {@code write} or {@link #prepareWriteSequence} go into the file. An image in an ICC colour
 * space other than sRGB (as the reader gives a file with a profile) is written as its samples
 * with that profile, unless the metadata names one; images in sRGB, or in other colour spaces,
 * are converted to sRGB and carry no profile.
 *
 * <p>Animations: every frame has the first frame's size; each shows for the {@code durationMs}
 * of its {@link WebPImageMetadata} (100 ms without), the animation plays {@code loopCount} times
 * of the {@link WebPStreamMetadata} handed to {@link #prepareWriteSequence} (for ever without),
 * and the first frame's param sets the compression. Frames are encoded as they come; the file is
 * written to the output by {@link #endWriteSequence}, whole.
 *
 * <p>Threads: as every {@link ImageWriter}, one thread at a time; {@link #abort} may be called
 * from another. Lifetime: {@link #dispose} or {@link #reset} frees a sequence's native encoder at
 * once.
 */
public final class WebPImageWriter extends ImageWriter {
  private AnimationEncoder sequence;
  private WebPStreamMetadata sequenceMetadata;
  private int sequenceLoopCount;
  private int sequenceWidth;
  private int sequenceHeight;
  private boolean sequencePrepared;
  private float lastQuality = Float.NaN;

  /**
   * A writer for the provider that made it.
   *
   * @param provider the provider, or null
   */
  public WebPImageWriter(ImageWriterSpi provider) {
    super(provider);
  }

  @Override
  public WebPImageWriteParam getDefaultWriteParam() {
    return new WebPImageWriteParam(getLocale());
  }

  @Override
  public WebPStreamMetadata getDefaultStreamMetadata(ImageWriteParam param) {
    return new WebPStreamMetadata();
  }

  @Override
  public WebPImageMetadata getDefaultImageMetadata(ImageTypeSpecifier imageType, ImageWriteParam param) {
    return new WebPImageMetadata();
  }

  /** WebP stream metadata as it is; other formats' are not converted (null). */
  @Override
  public IIOMetadata convertStreamMetadata(IIOMetadata inData, ImageWriteParam param) {
    return inData instanceof WebPStreamMetadata ? inData : null;
  }

  /** WebP image metadata as it is; other formats' are not converted (null). */
  @Override
  public IIOMetadata convertImageMetadata(IIOMetadata inData, ImageTypeSpecifier imageType,
      ImageWriteParam param) {
    return inData instanceof WebPImageMetadata ? inData : null;
  }

  @Override
  public void write(IIOMetadata streamMetadata, IIOImage image, ImageWriteParam param) throws IOException {
    ImageOutputStream out = output();
    clearAbortRequest();
    processImageStarted(0);
    Frame frame = frameOf(image, param);
    byte[] bytes;
    try {
      EncodedWebP encoded = StillEncoder.encodeToWebP(frame.rgba, frame.width, frame.height,
          withChunks(WebPImageWriteParam.optionsOf(param, 0), streamMetadata, frame));
      bytes = encoded.bytes();
      lastQuality = encoded.quality();
    } catch (IOException e) {
      throw new IIOException(e.getMessage(), e);
    }
    if (abortRequested()) {
      processWriteAborted();
      return;
    }
    out.write(bytes);
    processImageProgress(100f);
    processImageComplete();
  }

  /**
   * The quality the last image or sequence written was encoded at: the settings' quality, or with
   * a size target the one chosen (see {@link EncodedWebP#quality()}).
   *
   * @return 0 to 100, or NaN before anything is written
   */
  public float lastQuality() {
    return lastQuality;
  }

  @Override
  public boolean canWriteSequence() {
    return true;
  }

  @Override
  public void prepareWriteSequence(IIOMetadata streamMetadata) {
    output();
    closeSequence();
    sequenceMetadata = streamMetadata instanceof WebPStreamMetadata ? (WebPStreamMetadata) streamMetadata : null;
    sequenceLoopCount = sequenceMetadata != null ? sequenceMetadata.loopCount() : 0;
    sequencePrepared = true;
  }

  @Override
  public void writeToSequence(IIOImage image, ImageWriteParam param) throws IOException {
    if (!sequencePrepared) throw new IllegalStateException("prepareWriteSequence comes first");
    clearAbortRequest();
    int index = sequence == null ? 0 : sequence.frameCount();
    processImageStarted(index);
    Frame frame = frameOf(image, param);
    try {
      if (sequence == null) {
        sequence = new AnimationEncoder(frame.width, frame.height,
            withChunks(WebPImageWriteParam.optionsOf(param, sequenceLoopCount), sequenceMetadata, frame));
        sequenceWidth = frame.width;
        sequenceHeight = frame.height;
      } else if (frame.width != sequenceWidth || frame.height != sequenceHeight) {
        throw new IIOException("frame " + index + " is " + frame.width + " x " + frame.height
            + ", which does not fit the animation's " + sequenceWidth + " x " + sequenceHeight);
      }
      IIOMetadata metadata = image.getMetadata();
      int duration = metadata instanceof WebPImageMetadata ? ((WebPImageMetadata) metadata).durationMs() : 100;
      sequence.addFrame(frame.rgba, duration);
    } catch (IllegalArgumentException e) {
      throw new IIOException("frame " + index + ": " + e.getMessage(), e);
    } catch (IOException e) {
      throw new IIOException(e.getMessage(), e);
    }
    if (abortRequested()) {
      processWriteAborted();
      return;
    }
    processImageProgress(100f);
    processImageComplete();
  }

  @Override
  public void endWriteSequence() throws IOException {
    if (!sequencePrepared) throw new IllegalStateException("prepareWriteSequence comes first");
    sequencePrepared = false;
    if (sequence == null) throw new IIOException("an animation needs a frame at least");
    byte[] bytes;
    try {
      EncodedWebP encoded = sequence.finishToWebP();
      bytes = encoded.bytes();
      lastQuality = encoded.quality();
    } catch (IOException e) {
      throw new IIOException(e.getMessage(), e);
    } finally {
      closeSequence();
    }
    output().write(bytes);
  }

  @Override
  public void reset() {
    super.reset();
    closeSequence();
    sequencePrepared = false;
  }

  @Override
  public void dispose() {
    closeSequence();
    sequencePrepared = false;
  }

  /**
   * The options with the metadata's chunks, or, where it names no profile, the profile of the
   * picture's colours.
   */
  private static EncodeOptions withChunks(EncodeOptions options, IIOMetadata metadata, Frame frame) {
    WebPStreamMetadata chunks = metadata instanceof WebPStreamMetadata ? (WebPStreamMetadata) metadata : null;
    byte[] named = chunks != null ? chunks.iccProfile() : null;
    byte[] icc = named != null ? named : frame.icc;
    byte[] exif = chunks != null ? chunks.exifMetadata() : null;
    byte[] xmp = chunks != null ? chunks.xmpMetadata() : null;
    if (icc == null && exif == null && xmp == null) return options;
    return options.toBuilder().metadata(icc, exif, xmp).build();
  }

  private ImageOutputStream output() {
    Object out = getOutput();
    if (out == null) throw new IllegalStateException("no output: call setOutput first");
    return (ImageOutputStream) out;
  }

  private void closeSequence() {
    if (sequence != null) sequence.close();
    sequence = null;
  }

  /** A picture as the encoders take it. */
  private static final class Frame {
    final ByteBuffer rgba;
    final int width;
    final int height;
    // The profile of the picture's colours when they are not sRGB's.
    final byte[] icc;

    Frame(ByteBuffer rgba, int width, int height, byte[] icc) {
      this.rgba = rgba;
      this.width = width;
      this.height = height;
      this.icc = icc;
    }
  }

  private static Frame frameOf(IIOImage image, ImageWriteParam param) throws IIOException {
    if (image == null) throw new IllegalArgumentException("no image to write");
    if (image.hasRaster()) {
      throw new UnsupportedOperationException("a raster has no colour model to write WebP from: write an image");
    }
    BufferedImage picture = asBufferedImage(image.getRenderedImage());
    byte[] icc = null;
    ColorSpace colours = picture.getColorModel().getColorSpace();
    if (ColorProfiles.isProfiledRgb(colours)) {
      // Its samples, as they are, with the profile that says what they mean.
      icc = ((ICC_ColorSpace) colours).getProfile().getData();
      picture = ColorProfiles.withColorSpace(picture, ColorSpace.getInstance(ColorSpace.CS_sRGB));
    }
    Rectangle region = new Rectangle(0, 0, picture.getWidth(), picture.getHeight());
    int xStep = 1;
    int yStep = 1;
    if (param != null) {
      if (param.getSourceRegion() != null) region = region.intersection(param.getSourceRegion());
      xStep = param.getSourceXSubsampling();
      yStep = param.getSourceYSubsampling();
      region.x += param.getSubsamplingXOffset();
      region.y += param.getSubsamplingYOffset();
      region.width -= param.getSubsamplingXOffset();
      region.height -= param.getSubsamplingYOffset();
    }
    if (region.width < 1 || region.height < 1) throw new IIOException("the source region holds no pixel");
    int width = (region.width + xStep - 1) / xStep;
    int height = (region.height + yStep - 1) / yStep;
    if (width > 16383 || height > 16383) {
      throw new IIOException("WebP takes 1 to 16383 pixels a side, not " + width + " x " + height);
    }
    return new Frame(RgbaPixels.of(picture, region, xStep, yStep), width, height, icc);
  }

  private static BufferedImage asBufferedImage(RenderedImage image) {
    if (image instanceof BufferedImage) return (BufferedImage) image;
    ColorModel colours = image.getColorModel();
    WritableRaster raster = colours.createCompatibleWritableRaster(image.getWidth(), image.getHeight());
    image.copyData(raster.createWritableTranslatedChild(image.getMinX(), image.getMinY()));
    return new BufferedImage(colours, raster, colours.isAlphaPremultiplied(), new Hashtable<>());
  }
}
