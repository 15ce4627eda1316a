package com.brackwell.tessary.imageio;

import com.brackwell.tessary.ImageRefusedException;
import com.brackwell.tessary.RetainedFrame;
import com.brackwell.tessary.Tessary;
import com.brackwell.tessary.WebPFrame;
import com.brackwell.tessary.WebPInfo;
import java.awt.Dimension;
import java.awt.Rectangle;
import java.awt.color.ColorSpace;
import java.awt.color.ICC_ColorSpace;
import java.awt.image.BufferedImage;
import java.awt.image.ColorModel;
import java.awt.image.ComponentColorModel;
import java.awt.image.DataBuffer;
import java.awt.image.DataBufferInt;
import java.awt.image.DirectColorModel;
import java.awt.image.SinglePixelPackedSampleModel;
import java.awt.image.WritableRaster;
import java.util.ArrayList;
import java.util.Iterator;
import java.util.List;
import javax.imageio.IIOException;
import javax.imageio.ImageReadParam;
import javax.imageio.ImageReader;
import javax.imageio.ImageTypeSpecifier;
import javax.imageio.spi.ImageReaderSpi;
import javax.imageio.stream.ImageInputStream;

/**
 * Reads still and animated WebP images through {@code javax.imageio}, with libwebp through
 * Tessary: {@code ImageIO.read(file)} gives the first frame, {@code read(i)} frame {@code i}
 * composed as {@link Tessary} composes it.
 *
 * <p>Images: {@link #getNumImages} is the number of frames; every frame has the canvas size. The
 * default image type is {@code TYPE_INT_ARGB} (straight alpha) for an image that may hold
 * transparent pixels and {@code TYPE_INT_RGB} for one that cannot, so that an opaque WebP can be
 * written again as a JPEG; {@code TYPE_INT_ARGB_PRE}, {@code TYPE_4BYTE_ABGR} and {@code
 * TYPE_3BYTE_BGR} may be asked for too, and a destination image of any type takes the pixels
 * through its colour model (without alpha, the colours stay as they are). Into an {@code int} ARGB
 * or RGB destination the whole frame is decoded in place, with no conversion pass.
 *
 * <p>Reading: the file is read from the stream only as far as each call needs it, as the stream
 * delivers it, never past its end (the RIFF header says how long it is), so streams that cannot
 * seek, and slow ones, are fine: {@code read(i)} returns once frame {@code i}'s bytes have come,
 * and a still's rows are decoded as its bytes come, told to {@link
 * javax.imageio.event.IIOReadUpdateListener}s ({@code passStarted}, {@code imageUpdate} for each
 * band of new rows, {@code passComplete}) and as progress. {@code getNumImages(false)} is -1 until
 * the whole file has come. {@code read(i)} reaches frame {@code i} by seeking, not by replaying the
 * animation: frames read in order cost one frame each. Without update listeners a still is read
 * whole and decoded straight into the destination. A {@link WebPImageReadParam} adds a source
 * render size, decoded at that size.
 *
 * <p>Errors: bytes that are not a WebP image libwebp can read, a file that ends early, an image
 * that asks for more than the {@linkplain com.brackwell.tessary.Limits process's limits} allow
 * (its cause an {@link ImageRefusedException} that names which), and a frame whose pixels cannot
 * be decoded give an {@link IIOException} with the reason.
 *
 * <p>Threads: as every {@link ImageReader}, one thread at a time; {@link #abort} may be called
 * from another. Lifetime: {@link #dispose} (or {@link #reset} or new input) frees the native
 * decoder and the file's bytes at once; otherwise the garbage collector does.
 */
public final class WebPImageReader extends ImageReader {
  private static final int OPAQUE_BLACK = 0xFF000000;

  private ArrivingWebP file;
  private WebPInfo info;
  // The colours of the file's ICC profile; null for none and for sRGB's.
  private ICC_ColorSpace colours;
  // Why the file's profile cannot be used, when it cannot; null otherwise.
  private String unusableProfile;
  private List<WebPFrame> frameTable;
  private boolean alpha;
  // A decoder at another size than the canvas's, and the bytes it has had.
  private Tessary scaled;
  private int scaledFed;
  private int scaledWidth;
  private int scaledHeight;
  // The whole frame, for reads that take a region of it or every n-th pixel:
  // the reader's own pixels, into which the decoder writes only what changed
  // since the frame they hold.
  private int[] wholeFrame;
  private RetainedFrame wholeFrameDestination;

  /**
   * A reader for the provider that made it.
   *
   * @param provider the provider, or null
   */
  public WebPImageReader(ImageReaderSpi provider) {
    super(provider);
  }

  @Override
  public void setInput(Object input, boolean seekForwardOnly, boolean ignoreMetadata) {
    super.setInput(input, seekForwardOnly, ignoreMetadata);
    forget();
  }

  @Override
  public int getNumImages(boolean allowSearch) throws IIOException {
    image();
    if (!file.isWhole() && !allowSearch) return -1;
    file.readWhole();
    return refreshInfo().frameCount;
  }

  @Override
  public int getWidth(int imageIndex) throws IIOException {
    checkIndex(imageIndex);
    return info.canvasWidth;
  }

  @Override
  public int getHeight(int imageIndex) throws IIOException {
    checkIndex(imageIndex);
    return info.canvasHeight;
  }

  /**
   * The image's types: for a file with an ICC profile, first RGBA (or RGB) bytes in that profile's
   * colour space, as the JDK's JPEG reader gives a file with a profile (Java2D converts such an
   * image's colours as it draws it, and {@code getRGB} as it reads it); then the sRGB types.
   */
  @Override
  public Iterator<ImageTypeSpecifier> getImageTypes(int imageIndex) throws IIOException {
    checkIndex(imageIndex);
    return imageTypes(true).iterator();
  }

  private List<ImageTypeSpecifier> imageTypes(boolean inFileColours) {
    int first = alpha ? BufferedImage.TYPE_INT_ARGB : BufferedImage.TYPE_INT_RGB;
    int second = alpha ? BufferedImage.TYPE_INT_RGB : BufferedImage.TYPE_INT_ARGB;
    List<ImageTypeSpecifier> types = new ArrayList<>();
    if (colours != null && inFileColours) {
      types.add(ImageTypeSpecifier.createInterleaved(colours, alpha ? new int[] {0, 1, 2, 3} : new int[] {0, 1, 2},
          DataBuffer.TYPE_BYTE, alpha, false));
    }
    for (int type : new int[] {first, second, BufferedImage.TYPE_INT_ARGB_PRE, BufferedImage.TYPE_4BYTE_ABGR,
        BufferedImage.TYPE_3BYTE_BGR}) {
      types.add(ImageTypeSpecifier.createFromBufferedImageType(type));
    }
    return types;
  }

  @Override
  public ImageReadParam getDefaultReadParam() {
    return new WebPImageReadParam();
  }

  /** The file's canvas, frame count, loop count, background colour, ICC profile, EXIF and XMP; null when metadata is ignored. */
  @Override
  public WebPStreamMetadata getStreamMetadata() throws IIOException {
    image();
    if (isIgnoringMetadata()) return null;
    file.readWhole();
    Tessary whole = file.atCanvas();
    return WebPStreamMetadata.of(refreshInfo(), whole.iccProfile(), whole.exifMetadata(), whole.xmpMetadata());
  }

  /** The frame's rectangle, timing, compression and flags; null when metadata is ignored. */
  @Override
  public WebPImageMetadata getImageMetadata(int imageIndex) throws IIOException {
    checkIndex(imageIndex);
    if (isIgnoringMetadata()) return null;
    // The canvas's decoder has the table of the frames come so far: rectangles
    // in the image's own pixels.
    if (frameTable == null || frameTable.size() <= imageIndex) frameTable = file.atCanvas().frameTable();
    return WebPImageMetadata.of(frameTable.get(imageIndex));
  }

  @Override
  public BufferedImage read(int imageIndex, ImageReadParam param) throws IIOException {
    checkIndex(imageIndex);
    if (isSeekForwardOnly()) minIndex = imageIndex;
    clearAbortRequest();
    processImageStarted(imageIndex);
    if (unusableProfile != null) {
      processWarningOccurred("the file's ICC profile cannot be used (" + unusableProfile
          + "): its samples are read as sRGB's");
    }
    Dimension shown = shownSize(param);
    boolean toSrgb = colours != null && param instanceof WebPImageReadParam
        && ((WebPImageReadParam) param).isConvertToSRGB();
    BufferedImage destination = getDestination(param, imageTypes(!toSrgb).iterator(), shown.width, shown.height);
    if (param != null && (param.getSourceBands() != null || param.getDestinationBands() != null)) {
      throw new IllegalArgumentException("band selection is not supported: every band is read");
    }
    Rectangle source = new Rectangle();
    Rectangle target = new Rectangle();
    computeRegions(param, shown.width, shown.height, destination, source, target);
    if (abortRequested()) {
      processReadAborted();
      return destination;
    }
    int[] direct = wholeFrameInPlace(destination, shown, source, param);
    int stride = 0;
    int offset = 0;
    if (direct != null) {
      WritableRaster raster = destination.getRaster();
      stride = ((SinglePixelPackedSampleModel) raster.getSampleModel()).getScanlineStride();
      offset = raster.getDataBuffer().getOffset() + (target.y - raster.getSampleModelTranslateY()) * stride
          + target.x - raster.getSampleModelTranslateX();
      // Rows as they come only for listeners that want them: decoding the
      // whole file at once into the destination costs half as much.
      boolean heard = updateListeners != null && !updateListeners.isEmpty();
      if (heard && !file.isWhole() && info.frameCount <= 1 && isCanvas(shown)) {
        boolean whole = readStillAsItComes(direct, offset, stride, destination);
        if (abortRequested()) {
          processReadAborted();
          return destination;
        }
        if (whole) {
          processImageProgress(100f);
          processImageComplete();
          return destination;
        }
      }
    }
    // A still (no frame until it is whole) comes whole, an animation's
    // frames one by one.
    if (info.frameCount <= 1) file.readWhole();
    Tessary frames = decoderAt(shown.width, shown.height);
    frames.seekToFrame(imageIndex);
    if (direct != null) {
      frames.nextFrame(direct, offset, stride);
    } else {
      if (wholeFrame == null || wholeFrame.length != shown.width * shown.height) {
        wholeFrame = new int[shown.width * shown.height];
        wholeFrameDestination = RetainedFrame.of(wholeFrame, 0, shown.width);
      }
      frames.nextFrameInto(wholeFrameDestination);
      copySubsampled(wholeFrame, shown.width, source, target, param, destination);
    }
    try {
      frames.requireLastFrameWhole();
    } catch (ImageRefusedException damaged) {
      throw new IIOException("frame " + imageIndex + ": " + damaged.getMessage(), damaged);
    }
    if (toSrgb && destination.getColorModel().getColorSpace().isCS_sRGB()) convertToSrgb(destination, target);
    processImageProgress(100f);
    if (abortRequested()) {
      processReadAborted();
    } else {
      processImageComplete();
    }
    return destination;
  }

  @Override
  public void reset() {
    super.reset();
    forget();
  }

  @Override
  public void dispose() {
    forget();
  }

  /**
   * The image's own information: its sizes, once the file has come as far as an animation's first
   * frame or a still's header; the frames come so far.
   */
  private WebPInfo image() throws IIOException {
    if (info != null) return info;
    Object input = getInput();
    if (input == null) throw new IllegalStateException("no input: call setInput first");
    file = new ArrivingWebP((ImageInputStream) input);
    file.readUntil(soFar -> soFar.canvasWidth > 0);
    info = refreshInfo();
    if (info.canvasWidth == 0) throw new IIOException("not a WebP image that libwebp can read");
    alpha = file.hasAlpha();
    file.readIccProfile();
    // Tried once, here: a profile that cannot be used is said so at every read.
    ColorProfiles.Reading profile = ColorProfiles.read(file.iccProfile());
    colours = profile.space;
    unusableProfile = profile.unusable;
    return info;
  }

  private WebPInfo refreshInfo() {
    info = file.info();
    return info;
  }

  private boolean isCanvas(Dimension shown) {
    return shown.width == info.canvasWidth && shown.height == info.canvasHeight;
  }

  /** Checks that frame {@code imageIndex} is one of the image's, reading the file until it has come. */
  private void checkIndex(int imageIndex) throws IIOException {
    image();
    if (imageIndex >= 0) {
      // A still is one image before all of it has come.
      file.readUntil(soFar -> soFar.frameCount > imageIndex || (imageIndex == 0 && soFar.canvasWidth > 0));
    }
    int frames = file.isWhole() ? refreshInfo().frameCount : Math.max(refreshInfo().frameCount, 1);
    if (imageIndex < getMinIndex() || imageIndex >= frames) {
      throw new IndexOutOfBoundsException("image " + imageIndex + " is not among images " + getMinIndex() + " to "
          + (frames - 1));
    }
  }

  /**
   * Reads a still whose bytes are still coming into the destination's own pixels, telling the
   * update listeners each band of rows as it is decoded; answers whether every row was, so that
   * the picture is whole in the destination (libwebp's incremental decoder gives the pixels that
   * decoding the whole file gives).
   */
  private boolean readStillAsItComes(int[] pixels, int offset, int stride, BufferedImage destination)
      throws IIOException {
    int[] bands = {0, 1, 2, 3};
    processPassStarted(destination, 0, 0, 0, 0, 0, 1, 1, bands);
    int rows = 0;
    while (!file.isWhole() && !abortRequested()) {
      file.readSome();
      int done = file.atCanvas().rowsSoFar(pixels, offset, stride, rows);
      if (done > rows) {
        processImageUpdate(destination, 0, rows, info.canvasWidth, done - rows, 1, 1, bands);
        processImageProgress(100f * done / info.canvasHeight);
        rows = done;
      }
    }
    processPassComplete(destination);
    return rows == info.canvasHeight;
  }

  /** The size the frame is decoded at: the canvas, or the param's render size. */
  private Dimension shownSize(ImageReadParam param) {
    Dimension render = param != null && param.canSetSourceRenderSize() ? param.getSourceRenderSize() : null;
    if (render == null) return new Dimension(info.canvasWidth, info.canvasHeight);
    if (render.width > info.canvasWidth || render.height > info.canvasHeight) {
      throw new IllegalArgumentException("a render size of " + render.width + " x " + render.height
          + " is larger than the " + info.canvasWidth + " x " + info.canvasHeight + " canvas: only downscaling");
    }
    return render;
  }

  /**
   * A decoder whose frames have {@code width x height} pixels, made anew when the size changes. A
   * size that the decoder refuses leaves the one there was.
   */
  private Tessary decoderAt(int width, int height) throws IIOException {
    if (width == info.canvasWidth && height == info.canvasHeight) return file.atCanvas();
    if (scaled == null || scaledWidth != width || scaledHeight != height) {
      Tessary another = file.another();
      try {
        another.setTargetSize(width, height, null);
      } catch (RuntimeException refused) {
        another.close();
        throw refused;
      }
      closeScaled();
      scaled = another;
      scaledFed = file.bytes().length;
      scaledWidth = width;
      scaledHeight = height;
    }
    scaledFed = file.feed(scaled, scaledFed);
    return scaled;
  }

  /**
   * The destination's own pixels when the whole frame, not subsampled, goes into them and they are
   * {@code int} ARGB or RGB; null otherwise. The source region is clipped to what the destination
   * holds, so a whole frame here fits the destination's rectangle.
   */
  private static int[] wholeFrameInPlace(BufferedImage destination, Dimension frame, Rectangle source,
      ImageReadParam param) {
    boolean whole = source.equals(new Rectangle(frame))
        && (param == null || param.getSourceXSubsampling() == 1 && param.getSourceYSubsampling() == 1);
    if (!whole || !(destination.getColorModel() instanceof DirectColorModel)) return null;
    DirectColorModel colours = (DirectColorModel) destination.getColorModel();
    WritableRaster raster = destination.getRaster();
    boolean intPixels = raster.getDataBuffer() instanceof DataBufferInt
        && raster.getSampleModel() instanceof SinglePixelPackedSampleModel
        && raster.getDataBuffer().getNumBanks() == 1;
    boolean argbOrRgb = colours.getRedMask() == 0xFF0000 && colours.getGreenMask() == 0xFF00
        && colours.getBlueMask() == 0xFF && !colours.isAlphaPremultiplied()
        && (colours.getAlphaMask() == OPAQUE_BLACK || !colours.hasAlpha());
    if (!intPixels || !argbOrRgb) return null;
    int[] masks = ((SinglePixelPackedSampleModel) raster.getSampleModel()).getBitMasks();
    if (masks[0] != 0xFF0000 || masks[1] != 0xFF00 || masks[2] != 0xFF) return null;
    return ((DataBufferInt) raster.getDataBuffer()).getData();
  }

  /** The source region of a decoded frame, subsampled, into the destination's region. */
  private static void copySubsampled(int[] frame, int frameWidth, Rectangle source, Rectangle target,
      ImageReadParam param, BufferedImage destination) {
    int xStep = param == null ? 1 : param.getSourceXSubsampling();
    int yStep = param == null ? 1 : param.getSourceYSubsampling();
    ColorModel model = destination.getColorModel();
    // Bytes in the colour model's order (a file's profile's image): the samples as they are.
    boolean components = model instanceof ComponentColorModel && model.getTransferType() == DataBuffer.TYPE_BYTE
        && !model.isAlphaPremultiplied() && model.getNumColorComponents() == 3;
    int channels = model.getNumComponents();
    byte[] bytes = components ? new byte[target.width * channels] : null;
    boolean grey = model.getColorSpace().getType() == ColorSpace.TYPE_GRAY && model.getNumColorComponents() == 1;
    // Otherwise through the colour model, the samples read as sRGB whatever space it is in.
    BufferedImage samples = components || grey || model.getColorSpace().isCS_sRGB()
        ? destination : ColorProfiles.withColorSpace(destination, ColorSpace.getInstance(ColorSpace.CS_sRGB));
    int[] row = new int[target.width];
    for (int y = 0; y < target.height; y++) {
      int from = (source.y + y * yStep) * frameWidth + source.x;
      for (int x = 0; x < target.width; x++) row[x] = frame[from + x * xStep];
      if (grey) {
        writeGrey(row, destination, target.x, target.y + y);
        continue;
      }
      if (!components) {
        samples.setRGB(target.x, target.y + y, target.width, 1, row, 0, target.width);
        continue;
      }
      for (int x = 0, at = 0; x < target.width; x++, at += channels) {
        bytes[at] = (byte) (row[x] >> 16);
        bytes[at + 1] = (byte) (row[x] >> 8);
        bytes[at + 2] = (byte) row[x];
        if (channels == 4) bytes[at + 3] = (byte) (row[x] >>> 24);
      }
      destination.getRaster().setDataElements(target.x, target.y + y, target.width, 1, bytes);
    }
  }

  /**
   * ARGB pixels as grey levels, from {@code (x, y)} on: Rec. 601 luma of the samples as stored,
   * 0.299 R + 0.587 G + 0.114 B, rounded to the destination's bits, as JPEG readers give a colour
   * file's Y and Java2D draws colours onto a grey image. (Java's colour conversion to its linear
   * grey space, which {@code setRGB} does, makes mid grey 55 of 255, darker than anyone expects.)
   * Alpha goes to an alpha band where there is one, and is dropped where there is none, as for RGB
   * destinations without alpha.
   */
  private static void writeGrey(int[] argb, BufferedImage destination, int x, int y) {
    ColorModel model = destination.getColorModel();
    WritableRaster raster = destination.getRaster();
    double levels = (1 << model.getComponentSize(0)) - 1;
    double alphaLevels = model.hasAlpha() ? (1 << model.getComponentSize(1)) - 1 : 0;
    for (int i = 0; i < argb.length; i++) {
      int pixel = argb[i];
      double luma = (0.299 * (pixel >> 16 & 0xFF) + 0.587 * (pixel >> 8 & 0xFF) + 0.114 * (pixel & 0xFF)) / 255;
      double alpha = (pixel >>> 24) / 255.0;
      if (model.isAlphaPremultiplied()) luma *= alpha;
      raster.setSample(x + i, y, 0, (int) Math.round(luma * levels));
      if (model.hasAlpha()) raster.setSample(x + i, y, 1, (int) Math.round(alpha * alphaLevels));
    }
  }

  /** The file's samples in the destination's rectangle, converted from the file's colours to sRGB. */
  private void convertToSrgb(BufferedImage destination, Rectangle target) {
    int[] samples = destination.getRGB(target.x, target.y, target.width, target.height, null, 0, target.width);
    int[] converted = ColorProfiles.toSrgb(samples, target.width, target.height, colours, alpha);
    destination.setRGB(target.x, target.y, target.width, target.height, converted, 0, target.width);
  }

  private void forget() {
    closeScaled();
    colours = null;
    unusableProfile = null;
    if (file != null) file.close();
    file = null;
    info = null;
    frameTable = null;
    wholeFrame = null;
    wholeFrameDestination = null;
  }

  private void closeScaled() {
    if (scaled != null) scaled.close();
    scaled = null;
  }
}
