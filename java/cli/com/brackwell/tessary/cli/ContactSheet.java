package com.brackwell.tessary.cli;

import java.awt.Color;
import java.awt.Graphics2D;
import java.awt.RenderingHints;
import java.awt.image.BufferedImage;
import java.util.Map;

/**
 * The frames of one pass in a grid, each over a checkerboard so that transparency shows, and
 * labelled with its number and end time in a small built-in pixel font (no system fonts needed).
 *
 * <p>Each frame is drawn into the sheet as it arrives and not kept, and the sheet has at most
 * {@link #MAX_PIXELS} pixels, its cells shrinking for long animations: its memory is bounded
 * however many frames there are.
 */
final class ContactSheet {
  private static final int CELL = 192;
  private static final int MAX_UPSCALE = 4;
  private static final int GAP = 8;
  private static final int FONT_SCALE = 2;
  private static final int LABEL_HEIGHT = 5 * FONT_SCALE + 6;
  private static final int LABEL_WIDTH = 15 * 4 * FONT_SCALE;
  // 24 MB of pixels.
  static final long MAX_PIXELS = 6_000_000;
  private static final Color BACKGROUND = new Color(0x30, 0x30, 0x30);
  private static final Color CHECK_LIGHT = new Color(0xcc, 0xcc, 0xcc);
  private static final Color CHECK_DARK = new Color(0x99, 0x99, 0x99);

  private final BufferedImage sheet;
  private final Graphics2D graphics;
  private final int columns;
  private final int frameWidth;
  private final int frameHeight;
  private final int cellWidth;
  private final int cellHeight;
  private int cells;

  /**
   * A sheet for {@code count} frames of {@code width x height}: small frames drawn larger, up to
   * {@link #MAX_UPSCALE} times, unless they are {@code atTheirSize} (frames decoded at a size asked
   * for are shown at it).
   */
  ContactSheet(int count, int width, int height, boolean atTheirSize) {
    columns = (int) Math.ceil(Math.sqrt(count));
    int rows = (count + columns - 1) / columns;
    double fit = Math.min((double) CELL / width, (double) CELL / height);
    double scale = fit >= 1 ? (atTheirSize ? 1 : Math.min(MAX_UPSCALE, Math.floor(fit))) : fit;
    // Smaller cells where the grid would pass the pixel cap.
    double gridWidth = columns * (width * scale + GAP);
    double gridHeight = rows * (height * scale + LABEL_HEIGHT + GAP);
    if (gridWidth * gridHeight > MAX_PIXELS) scale *= Math.sqrt(MAX_PIXELS / (gridWidth * gridHeight));
    frameWidth = Math.max(1, (int) Math.round(width * scale));
    frameHeight = Math.max(1, (int) Math.round(height * scale));
    // Labels while they fit; a sheet of hundreds of cells is looked at for its motion.
    boolean labelled = count <= 100;
    cellWidth = labelled ? Math.max(frameWidth, LABEL_WIDTH) : frameWidth;
    cellHeight = frameHeight + (labelled ? LABEL_HEIGHT : 0);
    sheet = new BufferedImage(GAP + columns * (cellWidth + GAP), GAP + rows * (cellHeight + GAP),
        BufferedImage.TYPE_INT_RGB);
    graphics = sheet.createGraphics();
    graphics.setColor(BACKGROUND);
    graphics.fillRect(0, 0, sheet.getWidth(), sheet.getHeight());
    boolean upscaled = frameWidth >= width;
    graphics.setRenderingHint(RenderingHints.KEY_INTERPOLATION,
        upscaled ? RenderingHints.VALUE_INTERPOLATION_NEAREST_NEIGHBOR : RenderingHints.VALUE_INTERPOLATION_BILINEAR);
  }

  /** Draws the next frame into its cell. */
  void add(BufferedImage frame, int number, int endTimeMs) {
    int x = GAP + (cells % columns) * (cellWidth + GAP);
    int y = GAP + (cells / columns) * (cellHeight + GAP);
    cells++;
    checkerboard(x, y);
    graphics.drawImage(frame, x, y, frameWidth, frameHeight, null);
    if (cellHeight > frameHeight) drawText(number + ": " + endTimeMs + " ms", x, y + frameHeight + 4);
  }

  BufferedImage render() {
    graphics.dispose();
    return sheet;
  }

  private void checkerboard(int x, int y) {
    int square = 8;
    for (int cy = 0; cy < frameHeight; cy += square) {
      for (int cx = 0; cx < frameWidth; cx += square) {
        graphics.setColor(((cx + cy) / square) % 2 == 0 ? CHECK_LIGHT : CHECK_DARK);
        graphics.fillRect(x + cx, y + cy, Math.min(square, frameWidth - cx), Math.min(square, frameHeight - cy));
      }
    }
  }

  // Glyphs five pixels high, rows separated by commas; '#' is a lit pixel.
  private static final Map<Character, String[]> GLYPHS =
      Map.ofEntries(
          Map.entry('0', rows("###,#.#,#.#,#.#,###")),
          Map.entry('1', rows(".#.,##.,.#.,.#.,###")),
          Map.entry('2', rows("###,..#,###,#..,###")),
          Map.entry('3', rows("###,..#,###,..#,###")),
          Map.entry('4', rows("#.#,#.#,###,..#,..#")),
          Map.entry('5', rows("###,#..,###,..#,###")),
          Map.entry('6', rows("###,#..,###,#.#,###")),
          Map.entry('7', rows("###,..#,..#,..#,..#")),
          Map.entry('8', rows("###,#.#,###,#.#,###")),
          Map.entry('9', rows("###,#.#,###,..#,###")),
          Map.entry(':', rows(".,#,.,#,.")),
          Map.entry(' ', rows("..,..,..,..,..")),
          Map.entry('m', rows(".....,##.#.,#.#.#,#.#.#,#.#.#")),
          Map.entry('s', rows("...,.##,#..,.##,##.")));

  private static String[] rows(String glyph) {
    return glyph.split(",");
  }

  private void drawText(String text, int x, int y) {
    graphics.setColor(Color.WHITE);
    for (char c : text.toCharArray()) {
      String[] glyph = GLYPHS.get(c);
      for (int row = 0; row < glyph.length; row++) {
        for (int column = 0; column < glyph[row].length(); column++) {
          if (glyph[row].charAt(column) == '#') {
            graphics.fillRect(x + column * FONT_SCALE, y + row * FONT_SCALE, FONT_SCALE, FONT_SCALE);
          }
        }
      }
      x += (glyph[0].length() + 1) * FONT_SCALE;
    }
  }
}
