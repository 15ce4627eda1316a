package com.brackwell.tessary;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertSame;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.brackwell.tessary.imageio.WebPImageReader;
import java.awt.Dimension;
import java.awt.Rectangle;
import java.awt.image.BufferedImage;
import java.io.ByteArrayInputStream;
import java.io.FilterInputStream;
import java.io.IOException;
import java.io.InputStream;
import java.nio.ByteBuffer;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Iterator;
import java.util.List;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import javax.imageio.IIOException;
import javax.imageio.ImageIO;
import javax.imageio.ImageReadParam;
import javax.imageio.ImageReader;
import javax.imageio.event.IIOReadProgressListener;
import javax.imageio.stream.ImageInputStream;
import javax.imageio.stream.MemoryCacheImageInputStream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.extension.ExtendWith;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

/** Reading WebP through javax.imageio: the reader is found, and gives Tessary's own frames. */
@ExtendWith(CapturedLog.class)
class ImageIOReadTest {
  @TempDir Path dir;

  /** Frames {@code 0..count-1} as Tessary delivers them, as ARGB ints, at the canvas size or at {@code size}. */
  static List<int[]> tessaryFrames(byte[] image, Dimension size) {
    List<int[]> frames = new ArrayList<>();
    try (Tessary decoder = new Tessary()) {
      WebPInfo info = new WebPInfo();
      decoder.initialize(image, info);
      if (size != null) decoder.setTargetSize(size.width, size.height, info);
      ByteBuffer frame = Tessary.allocateFrameBuffer(info);
      for (int i = 0; i < info.frameCount; i++) {
        decoder.nextFrame(frame);
        int[] argb = new int[info.canvasWidth * info.canvasHeight];
        for (int p = 0; p < argb.length; p++) {
          argb[p] = (frame.get(p * 4 + 3) & 0xff) << 24 | (frame.get(p * 4) & 0xff) << 16
              | (frame.get(p * 4 + 1) & 0xff) << 8 | (frame.get(p * 4 + 2) & 0xff);
        }
        frames.add(argb);
      }
    }
    return frames;
  }

  static int[] argbOf(BufferedImage image) {
    return image.getRGB(0, 0, image.getWidth(), image.getHeight(), null, 0, image.getWidth());
  }

  /** What an image of {@code type} holds after its pixels are set to {@code argb}. */
  static BufferedImage imageOf(int[] argb, int width, int height, int type) {
    BufferedImage image = new BufferedImage(width, height, type);
    image.setRGB(0, 0, width, height, argb, 0, width);
    return image;
  }

  static void assertSamePixels(BufferedImage expected, BufferedImage actual, String what) {
    assertEquals(expected.getType(), actual.getType(), what);
    assertArrayEquals(argbOf(expected), argbOf(actual), what);
  }

  static WebPImageReader readerOf(byte[] image) throws IOException {
    WebPImageReader reader = (WebPImageReader) ImageIO.getImageReadersByFormatName("webp").next();
    reader.setInput(ImageIO.createImageInputStream(new ByteArrayInputStream(image)));
    return reader;
  }

  /** An opaque lossy still, made with Tessary's own encoder. */
  static byte[] opaqueStill() throws IOException {
    int width = 45;
    int height = 31;
    ByteBuffer rgba = ByteBuffer.allocateDirect(width * height * 4);
    for (int i = 0; i < width * height; i++) {
      rgba.put((byte) (i * 3)).put((byte) (i / 5)).put((byte) (200 - i % 90)).put((byte) 255);
    }
    return StillEncoder.encodeToBytes(rgba.flip(), width, height, EncodeOptions.builder().quality(80).build());
  }

  @Test
  void theReaderIsFoundByNameSuffixAndMimeTypeAndKnowsWebPBytes() throws IOException {
    for (Iterator<ImageReader> readers : List.of(ImageIO.getImageReadersByFormatName("webp"),
        ImageIO.getImageReadersByFormatName("WEBP"), ImageIO.getImageReadersBySuffix("webp"),
        ImageIO.getImageReadersByMIMEType("image/webp"))) {
      assertTrue(readers.hasNext());
      assertTrue(readers.next() instanceof WebPImageReader);
    }
    ImageReader byContent = ImageIO.getImageReaders(ImageIO.createImageInputStream(
        new ByteArrayInputStream(Fixtures.still()))).next();
    assertTrue(byContent instanceof WebPImageReader);
    byte[] notWebP = Arrays.copyOf(Fixtures.still(), 40);
    notWebP[8] = 'X';
    assertFalse(ImageIO.getImageReaders(ImageIO.createImageInputStream(new ByteArrayInputStream(notWebP))).hasNext());
  }

  /** From a file, a stream and a URL: Tessary's still, in the type its alpha calls for. */
  @Test
  void imageIoReadGivesTessarysStillInTheTypeItsAlphaCallsFor() throws IOException {
    byte[][] images = {Fixtures.still(), Fixtures.bytes("translucent.webp"), opaqueStill()};
    int[] types = {BufferedImage.TYPE_INT_ARGB, BufferedImage.TYPE_INT_ARGB, BufferedImage.TYPE_INT_RGB};
    for (int i = 0; i < images.length; i++) {
      byte[] image = images[i];
      int[] expected = tessaryFrames(image, null).get(0);
      Path file = Files.write(dir.resolve("image.webp"), image);
      List<BufferedImage> read = List.of(ImageIO.read(file.toFile()),
          ImageIO.read(new ByteArrayInputStream(image)), ImageIO.read(file.toUri().toURL()));
      for (BufferedImage picture : read) {
        assertNotNull(picture);
        assertSamePixels(imageOf(expected, picture.getWidth(), picture.getHeight(), types[i]), picture, "still " + i);
      }
    }
  }

  /**
   * Every frame, read in order into one destination and out of order into new images of every
   * type offered, is Tessary's frame.
   */
  @ParameterizedTest
  @ValueSource(strings = {"anim-loop0.webp", "large-animation.webp", "translucent.webp"})
  void everyFrameOfEveryTypeIsTessarysFrame(String name) throws IOException {
    byte[] image = Fixtures.bytes(name);
    List<int[]> expected = tessaryFrames(image, null);
    WebPImageReader reader = readerOf(image);
    assertEquals(expected.size(), reader.getNumImages(true));
    int width = reader.getWidth(0);
    int height = reader.getHeight(0);
    ImageReadParam param = reader.getDefaultReadParam();
    BufferedImage destination = new BufferedImage(width, height, BufferedImage.TYPE_INT_ARGB);
    param.setDestination(destination);
    for (int i = 0; i < expected.size(); i++) {
      assertSame(destination, reader.read(i, param));
      assertArrayEquals(expected.get(i), argbOf(destination), "frame " + i + " in order");
    }
    List<Integer> types = new ArrayList<>();
    reader.getImageTypes(0).forEachRemaining(type -> types.add(type.getBufferedImageType()));
    assertEquals(5, types.size());
    for (int i = expected.size() - 1; i >= 0; i--) {
      for (int type : types) {
        ImageReadParam typed = reader.getDefaultReadParam();
        typed.setDestinationType(javax.imageio.ImageTypeSpecifier.createFromBufferedImageType(type));
        assertSamePixels(imageOf(expected.get(i), width, height, type), reader.read(i, typed),
            "frame " + i + ", type " + type);
      }
    }
    reader.dispose();
  }

  /**
   * A destination of every type takes the frame: its samples are those that {@code setRGB} of
   * Tessary's pixels gives, and in a grey one the Rec. 601 luma of the colours, scaled to its bits.
   */
  @Test
  void aDestinationOfEveryTypeTakesTheFrame() throws IOException {
    for (byte[] image : List.of(Fixtures.still(), Fixtures.bytes("translucent.webp"))) {
      int[] expected = tessaryFrames(image, null).get(0);
      WebPImageReader reader = readerOf(image);
      int width = reader.getWidth(0);
      int height = reader.getHeight(0);
      for (int type = BufferedImage.TYPE_INT_RGB; type <= BufferedImage.TYPE_BYTE_INDEXED; type++) {
        BufferedImage destination = new BufferedImage(width, height, type);
        ImageReadParam param = reader.getDefaultReadParam();
        param.setDestination(destination);
        assertSame(destination, reader.read(0, param));
        boolean grey = type == BufferedImage.TYPE_BYTE_GRAY || type == BufferedImage.TYPE_USHORT_GRAY;
        if (!grey) {
          assertSamePixels(imageOf(expected, width, height, type), destination, "type " + type);
          continue;
        }
        int levels = type == BufferedImage.TYPE_BYTE_GRAY ? 255 : 65535;
        for (int i = 0; i < expected.length; i++) {
          int pixel = expected[i];
          double luma = 0.299 * (pixel >> 16 & 0xFF) + 0.587 * (pixel >> 8 & 0xFF) + 0.114 * (pixel & 0xFF);
          assertEquals(Math.round(luma / 255 * levels), destination.getRaster().getSample(i % width, i / width, 0),
              "type " + type + ", pixel " + i);
        }
      }
      reader.dispose();
    }
  }

  /** A source region with subsampling picks Tessary's pixels; a render size is Tessary's target size. */
  @Test
  void regionsSubsamplingAndRenderSizeAreTessarysPixels() throws IOException {
    for (String name : List.of("large-still.webp", "large-animation.webp")) {
      byte[] image = Fixtures.bytes(name);
      WebPImageReader reader = readerOf(image);
      int width = reader.getWidth(0);
      int height = reader.getHeight(0);
      int[] full = tessaryFrames(image, null).get(0);
      ImageReadParam param = reader.getDefaultReadParam();
      Rectangle region = new Rectangle(3, 5, width / 2, height / 3);
      param.setSourceRegion(region);
      param.setSourceSubsampling(3, 2, 1, 0);
      BufferedImage part = reader.read(0, param);
      for (int y = 0; y < part.getHeight(); y++) {
        for (int x = 0; x < part.getWidth(); x++) {
          int expected = full[(region.y + y * 2) * width + region.x + 1 + x * 3];
          assertEquals(expected, part.getRGB(x, y), name + " at " + x + ", " + y);
        }
      }
      assertEquals((region.width - 1 + 2) / 3, part.getWidth());

      ImageReadParam smaller = reader.getDefaultReadParam();
      Dimension size = new Dimension(width / 3, height / 4);
      smaller.setSourceRenderSize(size);
      BufferedImage scaled = reader.read(0, smaller);
      assertEquals(size, new Dimension(scaled.getWidth(), scaled.getHeight()));
      assertArrayEquals(tessaryFrames(image, size).get(0), argbOf(scaled), name + " at the render size");
      smaller.setSourceRenderSize(new Dimension(width + 1, height));
      assertThrows(IllegalArgumentException.class, () -> reader.read(0, smaller));
      reader.dispose();
    }
  }

  /**
   * The source region, subsampled, goes into exactly the destination's rectangle, whatever the
   * destination's size, offset and type: not one pixel outside it changes.
   */
  @Test
  void regionsGoIntoExactlyTheDestinationsRectangle() throws IOException {
    byte[] image = Fixtures.bytes("large-animation.webp");
    WebPImageReader reader = readerOf(image);
    int width = reader.getWidth(0);
    int height = reader.getHeight(0);
    int[] full = tessaryFrames(image, null).get(1);
    int sentinel = 0xFF123456;
    Rectangle[] regions = {null, new Rectangle(0, 0, width / 2, height / 2), new Rectangle(3, 5, 20, 11),
        new Rectangle(0, 0, width, height)};
    int[][] subsamplings = {{1, 1, 0, 0}, {2, 3, 1, 2}};
    int[][] offsets = {{0, 0}, {3, 4}};
    int[][] destinationSizes = {{width, height}, {width + 9, height + 7}, {width / 3, height / 2}};
    int[] types = {BufferedImage.TYPE_INT_ARGB, BufferedImage.TYPE_INT_RGB, BufferedImage.TYPE_4BYTE_ABGR};
    for (Rectangle region : regions) {
      for (int[] subsampling : subsamplings) {
        for (int[] offset : offsets) {
          for (int[] size : destinationSizes) {
            for (int type : types) {
              for (boolean subimage : new boolean[] {false, true}) {
                String what = "region " + region + ", subsampling " + Arrays.toString(subsampling) + ", offset "
                    + Arrays.toString(offset) + ", destination " + Arrays.toString(size) + " of type " + type
                    + (subimage ? " within a larger image" : "");
                BufferedImage owner = new BufferedImage(size[0] + (subimage ? 10 : 0), size[1] + (subimage ? 6 : 0), type);
                int[] filled = new int[owner.getWidth() * owner.getHeight()];
                Arrays.fill(filled, sentinel);
                owner.setRGB(0, 0, owner.getWidth(), owner.getHeight(), filled, 0, owner.getWidth());
                BufferedImage destination = subimage ? owner.getSubimage(7, 5, size[0], size[1]) : owner;
                ImageReadParam param = reader.getDefaultReadParam();
                if (region != null) param.setSourceRegion(region);
                param.setSourceSubsampling(subsampling[0], subsampling[1], subsampling[2], subsampling[3]);
                param.setDestinationOffset(new java.awt.Point(offset[0], offset[1]));
                param.setDestination(destination);
                assertSame(destination, reader.read(1, param), what);
                Rectangle source = region != null ? region : new Rectangle(0, 0, width, height);
                for (int y = 0; y < owner.getHeight(); y++) {
                  for (int x = 0; x < owner.getWidth(); x++) {
                    int expected = sentinel;
                    int dx = x - (subimage ? 7 : 0) - offset[0];
                    int dy = y - (subimage ? 5 : 0) - offset[1];
                    boolean inside = !subimage || (x >= 7 && x < 7 + size[0] && y >= 5 && y < 5 + size[1]);
                    int sx = source.x + subsampling[2] + dx * subsampling[0];
                    int sy = source.y + subsampling[3] + dy * subsampling[1];
                    if (inside && dx >= 0 && dy >= 0 && sx < source.x + source.width && sy < source.y + source.height) {
                      expected = full[sy * width + sx];
                      if (type == BufferedImage.TYPE_INT_RGB) expected |= 0xFF000000;
                    }
                    if (expected != owner.getRGB(x, y)) {
                      assertEquals(Integer.toHexString(expected), Integer.toHexString(owner.getRGB(x, y)),
                          what + ", pixel " + x + ", " + y);
                    }
                  }
                }
              }
            }
          }
        }
      }
    }
    reader.dispose();
  }

  /**
   * Region reads keep the whole frame between calls and take only what changed: every frame,
   * forwards, backwards and after another file, is the frame a full decode gives.
   */
  @Test
  void regionReadsInAnyOrderAreEachFramesPixels() throws IOException {
    List<String> names = List.of("large-animation.webp", "anim-loop0.webp");
    WebPImageReader reader = readerOf(Fixtures.bytes(names.get(0)));
    for (String name : names) {
      byte[] image = Fixtures.bytes(name);
      reader.setInput(ImageIO.createImageInputStream(new ByteArrayInputStream(image)));
      List<int[]> frames = tessaryFrames(image, null);
      int width = reader.getWidth(0);
      int height = reader.getHeight(0);
      Rectangle region = new Rectangle(1, 1, width - 1, height - 1);
      List<Integer> order = new ArrayList<>();
      for (int i = 0; i < frames.size(); i++) order.add(i);
      for (int i = frames.size() - 1; i >= 0; i--) order.add(i);
      for (int index : order) {
        ImageReadParam param = reader.getDefaultReadParam();
        param.setSourceRegion(region);
        BufferedImage part = reader.read(index, param);
        for (int y = 0; y < part.getHeight(); y++) {
          for (int x = 0; x < part.getWidth(); x++) {
            int expected = frames.get(index)[(y + 1) * width + x + 1];
            if (expected != part.getRGB(x, y)) {
              assertEquals(expected, part.getRGB(x, y), name + " frame " + index + " at " + x + ", " + y);
            }
          }
        }
      }
    }
    reader.dispose();
  }

  /** A render size that the decoder refuses leaves the reader as it was: metadata, frames. */
  @Test
  void aRefusedRenderSizeLeavesTheReaderWhole() throws IOException {
    WebPImageReader reader = readerOf(Fixtures.bytes("tall-canvas.webp"));
    ImageReadParam tooFine = reader.getDefaultReadParam();
    // 70002 = 2 x 35001; 70001 shares no factor with it.
    tooFine.setSourceRenderSize(new Dimension(1, 70001));
    assertThrows(IllegalArgumentException.class, () -> reader.read(0, tooFine));
    assertNotNull(reader.getImageMetadata(0));
    assertEquals(70002, reader.read(0).getHeight());
    reader.dispose();
  }

  /** A stream that cannot mark or seek, read forward only: frames come, earlier ones are refused. */
  @Test
  void aStreamReadForwardOnlyGivesItsFramesOnce() throws IOException {
    byte[] image = Fixtures.animation(0);
    InputStream unmarkable = new FilterInputStream(new ByteArrayInputStream(image)) {
      @Override
      public boolean markSupported() {
        return false;
      }
    };
    WebPImageReader reader = (WebPImageReader) ImageIO.getImageReadersByFormatName("webp").next();
    reader.setInput(new MemoryCacheImageInputStream(unmarkable), true, true);
    List<int[]> expected = tessaryFrames(image, null);
    assertArrayEquals(expected.get(2), argbOf(reader.read(2)));
    assertThrows(IndexOutOfBoundsException.class, () -> reader.read(1));
    assertArrayEquals(expected.get(3), argbOf(reader.read(3)));
    assertThrows(IndexOutOfBoundsException.class, () -> reader.read(expected.size()));
    assertEquals(null, reader.getImageMetadata(3));
    reader.dispose();
  }

  /** Bytes that are not a whole WebP image are IIOExceptions with the reason, never a picture. */
  @Test
  void badBytesAreIioExceptionsWithTheReason() throws IOException {
    byte[] still = StillEncoder.encodeToBytes(ByteBuffer.allocateDirect(16 * 16 * 4), 16, 16,
        EncodeOptions.builder().lossless(true).build());
    byte[] spoiled = still.clone();
    // The headers stay readable; the pixels do not.
    for (int i = 25; i < spoiled.length; i++) spoiled[i] = (byte) 0xff;
    byte[] garbage = Arrays.copyOf(still, still.length);
    for (int i = 12; i < garbage.length; i++) garbage[i] = (byte) i;
    byte[][] cases = {Arrays.copyOf(still, still.length - 5), garbage, spoiled, Fixtures.bytes("huge-canvas.webp")};
    String[] reasons = {"ends after", "not a WebP image", "damaged",
        "the canvas of 16383 x 16383 is more than the pixel budget"};
    for (int i = 0; i < cases.length; i++) {
      WebPImageReader reader = readerOf(cases[i]);
      IIOException failure = assertThrows(IIOException.class, () -> reader.read(0));
      assertTrue(failure.getMessage().contains(reasons[i]), failure.getMessage());
      reader.dispose();
    }
  }

  /**
   * A stream that gives at most a few hundred bytes a read, as a slow network does, and counts what
   * has been taken from it.
   */
  static final class Trickle extends InputStream {
    final byte[] bytes;
    int position;

    Trickle(byte[] bytes) {
      this.bytes = bytes;
    }

    @Override
    public int read() {
      return position < bytes.length ? bytes[position++] & 0xff : -1;
    }

    @Override
    public int read(byte[] into, int offset, int length) {
      if (position == bytes.length) return -1;
      int count = Math.min(Math.min(length, 300), bytes.length - position);
      System.arraycopy(bytes, position, into, offset, count);
      position += count;
      return count;
    }
  }

  /**
   * From a slow stream, an animation's first frame comes before the file's end has been read, and a
   * still's rows are told to the update listeners band by band as they are decoded, ending in the
   * whole picture.
   */
  @Test
  void aSlowStreamGivesFramesAndRowsAsTheyCome() throws IOException {
    byte[] animation = Fixtures.bytes("long-animation.webp");
    Trickle slow = new Trickle(animation);
    WebPImageReader reader = (WebPImageReader) ImageIO.getImageReadersByFormatName("webp").next();
    reader.setInput(new MemoryCacheImageInputStream(slow));
    BufferedImage first = reader.read(0);
    assertTrue(slow.position < animation.length / 4, "read " + slow.position + " of " + animation.length);
    assertEquals(-1, reader.getNumImages(false));
    assertSamePixels(readerOf(animation).read(0), first, "first frame");
    assertEquals(500, reader.getNumImages(true));
    assertEquals(animation.length, slow.position);
    reader.dispose();

    byte[] still = ArrivingFileTest.noisyStill();
    WebPImageReader stillReader = (WebPImageReader) ImageIO.getImageReadersByFormatName("webp").next();
    stillReader.setInput(new MemoryCacheImageInputStream(new Trickle(still)));
    List<String> heard = new ArrayList<>();
    List<int[]> bands = new ArrayList<>();
    stillReader.addIIOReadUpdateListener(new javax.imageio.event.IIOReadUpdateListener() {
      @Override public void passStarted(ImageReader source, BufferedImage image, int pass, int minPass, int maxPass,
          int minX, int minY, int periodX, int periodY, int[] bandList) {
        heard.add("pass started");
      }
      @Override public void imageUpdate(ImageReader source, BufferedImage image, int minX, int minY, int width,
          int height, int periodX, int periodY, int[] bandList) {
        bands.add(new int[] {minY, height});
      }
      @Override public void passComplete(ImageReader source, BufferedImage image) {
        heard.add("pass complete");
      }
      @Override public void thumbnailPassStarted(ImageReader source, BufferedImage thumbnail, int pass, int minPass,
          int maxPass, int minX, int minY, int periodX, int periodY, int[] bandList) {}
      @Override public void thumbnailUpdate(ImageReader source, BufferedImage theThumbnail, int minX, int minY,
          int width, int height, int periodX, int periodY, int[] bandList) {}
      @Override public void thumbnailPassComplete(ImageReader source, BufferedImage thumbnail) {}
    });
    BufferedImage picture = stillReader.read(0);
    assertEquals(List.of("pass started", "pass complete"), heard);
    assertTrue(bands.size() > 2, bands.size() + " bands");
    // Bands follow each other from the top to the bottom.
    int next = 0;
    for (int[] band : bands) {
      assertEquals(next, band[0]);
      next += band[1];
    }
    assertEquals(picture.getHeight(), next);
    assertSamePixels(readerOf(still).read(0), picture, "the still");
    stillReader.dispose();
  }

  /** Listeners hear each frame start, progress and complete; an abort from one ends the read. */
  @Test
  void listenersHearEveryFrameAndCanAbort() throws IOException {
    WebPImageReader reader = readerOf(Fixtures.animation(1));
    List<String> heard = new ArrayList<>();
    IIOReadProgressListener listener = new IIOReadProgressListener() {
      @Override public void imageStarted(ImageReader source, int imageIndex) {
        heard.add("started " + imageIndex);
        if (imageIndex == 2) source.abort();
      }
      @Override public void imageProgress(ImageReader source, float percentageDone) {
        heard.add("progress " + (int) percentageDone);
      }
      @Override public void imageComplete(ImageReader source) {
        heard.add("complete");
      }
      @Override public void readAborted(ImageReader source) {
        heard.add("aborted");
      }
      @Override public void sequenceStarted(ImageReader source, int minIndex) {}
      @Override public void sequenceComplete(ImageReader source) {}
      @Override public void thumbnailStarted(ImageReader source, int imageIndex, int thumbnailIndex) {}
      @Override public void thumbnailProgress(ImageReader source, float percentageDone) {}
      @Override public void thumbnailComplete(ImageReader source) {}
    };
    reader.addIIOReadProgressListener(listener);
    for (int i = 0; i < 3; i++) reader.read(i);
    assertEquals(List.of("started 0", "progress 100", "complete", "started 1", "progress 100", "complete",
        "started 2", "aborted"), heard);
    reader.dispose();
    assertEquals(0, Tessary.registeredDecoders(), "dispose frees the native decoder");
  }

  /** Readers on several threads at once, one reader per thread as ImageIO asks. */
  @Test
  void readersOnSeveralThreadsEachGetTheirFrames() throws Exception {
    byte[] image = Fixtures.bytes("large-animation.webp");
    List<int[]> expected = tessaryFrames(image, null);
    ExecutorService threads = Executors.newFixedThreadPool(4);
    try {
      List<Future<Boolean>> results = new ArrayList<>();
      for (int t = 0; t < 4; t++) {
        results.add(threads.submit(() -> {
          WebPImageReader reader = readerOf(image);
          try {
            for (int i = 0; i < expected.size(); i++) {
              if (!Arrays.equals(expected.get(i), argbOf(reader.read(i)))) return false;
            }
            return true;
          } finally {
            reader.dispose();
          }
        }));
      }
      for (Future<Boolean> result : results) assertTrue(result.get());
    } finally {
      threads.shutdown();
    }
  }

  /**
   * Metadata: the file's canvas and loop count, each frame's rectangle, timing and compression in
   * the native format, and the standard tree's Chroma, Compression, Dimension and Transparency.
   */
  @Test
  void metadataDescribesTheFileAndEachFrame() throws Exception {
    byte[] image = Fixtures.bytes("large-animation.webp");
    List<WebPFrame> table;
    WebPInfo info = new WebPInfo();
    try (Tessary decoder = new Tessary()) {
      decoder.initialize(image, info);
      table = decoder.frameTable();
    }
    WebPImageReader reader = readerOf(image);
    org.w3c.dom.Element stream = (org.w3c.dom.Element) reader.getStreamMetadata().getAsTree(
        com.brackwell.tessary.imageio.WebPMetadataFormat.Stream.NAME);
    assertEquals(List.of("" + info.canvasWidth, "" + info.canvasHeight, "" + info.frameCount, "" + info.loopCount,
        "TRUE"), List.of(stream.getAttribute("canvasWidth"), stream.getAttribute("canvasHeight"),
        stream.getAttribute("frameCount"), stream.getAttribute("loopCount"), stream.getAttribute("animated")));
    for (int i = 0; i < table.size(); i++) {
      javax.imageio.metadata.IIOMetadata metadata = reader.getImageMetadata(i);
      org.w3c.dom.Element frame = (org.w3c.dom.Element) metadata.getAsTree(metadata.getNativeMetadataFormatName());
      WebPFrame expected = table.get(i);
      assertEquals(List.of(expected.x(), expected.y(), expected.width(), expected.height(), expected.durationMs(),
          expected.endTimeMs()), List.of(Integer.valueOf(frame.getAttribute("x")), Integer.valueOf(frame.getAttribute("y")),
          Integer.valueOf(frame.getAttribute("width")), Integer.valueOf(frame.getAttribute("height")),
          Integer.valueOf(frame.getAttribute("durationMs")), Integer.valueOf(frame.getAttribute("endTimeMs"))),
          "frame " + i);
      assertEquals(expected.isKeyFrame() ? "TRUE" : "FALSE", frame.getAttribute("keyFrame"));
      assertNotNull(metadata.getMetadataFormat(metadata.getNativeMetadataFormatName()));
    }
    reader.dispose();
    for (boolean lossless : new boolean[] {false, true}) {
      byte[] still = StillEncoder.encodeToBytes(ByteBuffer.allocateDirect(8 * 8 * 4), 8, 8,
          EncodeOptions.builder().lossless(lossless).build());
      WebPImageReader stillReader = readerOf(still);
      org.w3c.dom.Node standard = stillReader.getImageMetadata(0).getAsTree(
          javax.imageio.metadata.IIOMetadataFormatImpl.standardMetadataFormatName);
      String tree = treeText(standard);
      assertTrue(tree.contains("CompressionTypeName value=" + (lossless ? "VP8L" : "VP8") + ";"), tree);
      assertTrue(tree.contains("Lossless value=" + (lossless ? "TRUE" : "FALSE")), tree);
      assertTrue(tree.contains("ColorSpaceType name=RGB") && tree.contains("ImageOrientation value=Normal"), tree);
      stillReader.dispose();
    }
  }

  /** A tree as "Name attr=value; ..." text, depth first. */
  static String treeText(org.w3c.dom.Node node) {
    StringBuilder text = new StringBuilder(node.getNodeName());
    org.w3c.dom.NamedNodeMap attributes = node.getAttributes();
    for (int i = 0; attributes != null && i < attributes.getLength(); i++) {
      text.append(' ').append(attributes.item(i).getNodeName()).append('=').append(attributes.item(i).getNodeValue());
    }
    text.append("; ");
    for (org.w3c.dom.Node child = node.getFirstChild(); child != null; child = child.getNextSibling()) {
      text.append(treeText(child));
    }
    return text.toString();
  }
}
