package com.brackwell.tessary.cli;

import java.awt.Color;
import java.awt.Graphics2D;
import java.awt.RenderingHints;
import java.awt.image.BufferedImage;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;

/**
 * All frames of one pass in a grid, each over a checkerboard so that transparency shows, and
 * labelled with its number and end time in a small built-in pixel font (no system fonts needed).
 */
final class ContactSheet {
  private static final int CELL = 192;
  private static final int MAX_UPSCALE = 4;
  private static final int GAP = 8;
  private static final int FONT_SCALE = 2;
  private static final int LABEL_HEIGHT = 5 * FONT_SCALE + 6;
  private static final Color BACKGROUND = new Color(0x30, 0x30, 0x30);
  private static final Color CHECK_LIGHT = new Color(0xcc, 0xcc, 0xcc);
  private static final Color CHECK_DARK = new Color(0x99, 0x99, 0x99);

  private record Cell(BufferedImage frame, String label) {}

  private final List<Cell> cells = new ArrayList<>();

  void add(BufferedImage frame, int number, int endTimeMs) {
    cells.add(new Cell(frame, number + ": " + endTimeMs + " ms"));
  }

  BufferedImage render() {
    int columns = (int) Math.ceil(Math.sqrt(cells.size()));
    int rows = (cells.size() + columns - 1) / columns;
    int cellWidth = 0;
    int cellHeight = 0;
    for (Cell cell : cells) {
      cellWidth = Math.max(cellWidth, scaledWidth(cell.frame));
      cellWidth = Math.max(cellWidth, textWidth(cell.label));
      cellHeight = Math.max(cellHeight, scaledHeight(cell.frame));
    }
    int width = GAP + columns * (cellWidth + GAP);
    int height = GAP + rows * (cellHeight + LABEL_HEIGHT + GAP);

    BufferedImage sheet = new BufferedImage(width, height, BufferedImage.TYPE_INT_RGB);
    Graphics2D g = sheet.createGraphics();
    g.setColor(BACKGROUND);
    g.fillRect(0, 0, width, height);
    for (int i = 0; i < cells.size(); i++) {
      Cell cell = cells.get(i);
      int x = GAP + (i % columns) * (cellWidth + GAP);
      int y = GAP + (i / columns) * (cellHeight + LABEL_HEIGHT + GAP);
      int w = scaledWidth(cell.frame);
      int h = scaledHeight(cell.frame);
      checkerboard(g, x, y, w, h);
      boolean upscaled = w >= cell.frame.getWidth();
      g.setRenderingHint(
          RenderingHints.KEY_INTERPOLATION,
          upscaled
              ? RenderingHints.VALUE_INTERPOLATION_NEAREST_NEIGHBOR
              : RenderingHints.VALUE_INTERPOLATION_BILINEAR);
      g.drawImage(cell.frame, x, y, w, h, null);
      drawText(g, cell.label, x, y + h + 4, Color.WHITE);
    }
    g.dispose();
    return sheet;
  }

  private static double scale(BufferedImage frame) {
    double fit = Math.min((double) CELL / frame.getWidth(), (double) CELL / frame.getHeight());
    return fit >= 1 ? Math.min(MAX_UPSCALE, Math.floor(fit)) : fit;
  }

  private static int scaledWidth(BufferedImage frame) {
    return Math.max(1, (int) Math.round(frame.getWidth() * scale(frame)));
  }

  private static int scaledHeight(BufferedImage frame) {
    return Math.max(1, (int) Math.round(frame.getHeight() * scale(frame)));
  }

  private static void checkerboard(Graphics2D g, int x, int y, int w, int h) {
    int square = 8;
    for (int cy = 0; cy < h; cy += square) {
      for (int cx = 0; cx < w; cx += square) {
        g.setColor(((cx + cy) / square) % 2 == 0 ? CHECK_LIGHT : CHECK_DARK);
        g.fillRect(x + cx, y + cy, Math.min(square, w - cx), Math.min(square, h - cy));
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

  private static int textWidth(String text) {
    int width = 0;
    for (char c : text.toCharArray()) width += (GLYPHS.get(c)[0].length() + 1) * FONT_SCALE;
    return width;
  }

  private static void drawText(Graphics2D g, String text, int x, int y, Color color) {
    g.setColor(color);
    for (char c : text.toCharArray()) {
      String[] glyph = GLYPHS.get(c);
      for (int row = 0; row < glyph.length; row++) {
        for (int column = 0; column < glyph[row].length(); column++) {
          if (glyph[row].charAt(column) == '#') {
            g.fillRect(x + column * FONT_SCALE, y + row * FONT_SCALE, FONT_SCALE, FONT_SCALE);
          }
        }
      }
      x += (glyph[0].length() + 1) * FONT_SCALE;
    }
  }
}
