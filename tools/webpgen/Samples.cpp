/*
 * Computes pictures pixel by pixel from formulas, so the same arguments give the same pixels, and
 * passes them to the fixtures encoders to be written out. The landscape is painted back to front
 * with a blend that leaves alpha alone, so it suits opaque pictures only. The animations start
 * each frame from a cleared canvas and go through the disc painter, which also composes alpha.
 */
#include "Samples.h"

#include <algorithm>
#include <cmath>

#include "Fixtures.h"

using fixtures::Picture;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Clamping comes first because converting an out-of-range double to a byte is undefined; adding
// 0.5 then rounds to nearest, and 255.5 still truncates to 255.
uint8_t clampByte(double value) { return static_cast<uint8_t>(std::clamp(value, 0.0, 255.0) + 0.5); }

void blend(uint8_t* p, double r, double g, double b, double coverage) {
  p[0] = clampByte(p[0] + (r - p[0]) * coverage);
  p[1] = clampByte(p[1] + (g - p[1]) * coverage);
  p[2] = clampByte(p[2] + (b - p[2]) * coverage);
}

}  // namespace

Picture landscape(int width, int height, int panX) {
  Picture picture = fixtures::filled(width, height, 0x000000FF);
  const double sunX = width * 0.72;
  const double sunY = height * 0.28;
  const double sunRadius = height * 0.09;
  for (int y = 0; y < height; ++y) {
    for (int column = 0; column < width; ++column) {
      uint8_t* p = picture.pixel(column, y);
      // Everything below that varies across the picture uses x, the column in the scene, so sun,
      // ridges and grass move together when panned.
      const int x = column + panX;
      const double v = static_cast<double>(y) / height;
      // Sky from deep blue to a warm haze near the horizon.
      p[0] = clampByte(40 + 200 * v);
      p[1] = clampByte(90 + 120 * v);
      p[2] = clampByte(200 - 40 * v);
      const double sunDistance = std::hypot(x - sunX, y - sunY);
      // The glow has strength 0.6 up to the sun's edge and fades to 0 at 3.5 radii from its
      // centre.
      blend(p, 255, 230, 150,
            std::clamp(1.0 - (sunDistance - sunRadius) / (sunRadius * 2.5), 0.0, 1.0) * 0.6);
      blend(p, 255, 250, 220, std::clamp(sunRadius - sunDistance + 0.5, 0.0, 1.0));

      // y grows downwards: this ridge line lies between 0.43 and 0.67 of the height, the nearer
      // one between 0.60 and 0.76. They can cross, so the nearer must be painted later.
      const double far = height * (0.55 + 0.08 * std::sin(x * 0.021) + 0.04 * std::sin(x * 0.073 + 1.0));
      if (y > far) blend(p, 95, 105, 140, std::clamp(y - far, 0.0, 1.0));
      const double near = height * (0.68 + 0.06 * std::sin(x * 0.013 + 2.0) + 0.02 * std::sin(x * 0.11));
      if (y > near) blend(p, 60, 80, 70, std::clamp(y - near, 0.0, 1.0));
      const double meadow = height * 0.82;
      if (y > meadow) {
        const double blade = 0.5 + 0.5 * std::sin(x * 1.7 + std::sin(y * 0.9) * 3.0);
        blend(p, 70 + 60 * blade, 140 + 50 * blade, 50, std::clamp(y - meadow, 0.0, 1.0));
      }
    }
  }
  return picture;
}

void disc(Picture& picture, double cx, double cy, double radius, uint8_t r, uint8_t g, uint8_t b,
          double alpha) {
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const double coverage = std::clamp(radius - std::hypot(x + 0.5 - cx, y + 0.5 - cy) + 0.5, 0.0, 1.0);
      if (coverage <= 0) continue;
      uint8_t* p = picture.pixel(x, y);
      const double a = alpha * coverage;
      // Colours are weighted by alpha and divided by the total, so edges on a transparent canvas
      // don't darken: an opaque disc at half coverage keeps its colour and gets alpha 128.
      const double under = p[3] / 255.0 * (1 - a);
      const double out = a + under;
      p[0] = clampByte((r * a + p[0] * under) / out);
      p[1] = clampByte((g * a + p[1] * under) / out);
      p[2] = clampByte((b * a + p[2] * under) / out);
      p[3] = clampByte(out * 255);
    }
  }
}

std::vector<fixtures::TimedPicture> spinnerFrames() {
  const int size = 96;
  const int dots = 12;
  std::vector<fixtures::TimedPicture> frames;
  for (int frame = 0; frame < dots; ++frame) {
    Picture picture = fixtures::filled(size, size, 0);
    for (int dot = 0; dot < dots; ++dot) {
      const double angle = 2 * kPi * dot / dots - kPi / 2;
      // Adding dots keeps the remainder from going negative: frame 2, dot 5 gives 9. Opacity falls
      // by 0.11 a step and stays at 0.12 from age 8.
      const int age = (frame - dot + dots) % dots;  // 0: the head of the tail
      disc(picture, size / 2.0 + 34 * std::cos(angle), size / 2.0 + 34 * std::sin(angle), 7.5, 230, 90, 40,
           std::max(0.12, 1.0 - age * 0.11));
    }
    frames.push_back({picture, 80});
  }
  return frames;
}

std::vector<fixtures::TimedPicture> pulseFrames() {
  const int size = 64;
  std::vector<fixtures::TimedPicture> frames;
  for (int frame = 0; frame < 8; ++frame) {
    Picture picture = fixtures::filled(size, size, 0);
    // Rises from 0 to 1 at frame 4 and falls again, so the loop closes smoothly; the radius runs
    // from 12 to 28 and stays inside the canvas.
    const double phase = std::sin(kPi * frame / 8);
    disc(picture, size / 2.0, size / 2.0, 12 + 16 * phase, 40, 140, 230, 0.5 + 0.5 * phase);
    frames.push_back({picture, 60 + 20 * (frame % 2)});
  }
  return frames;
}

void writeSamples(const std::string& dir) {
  fixtures::writeFile(dir + "/photo.webp", fixtures::encodeLossyStill(landscape(480, 320), 80));
  fixtures::writeFile(dir + "/spinner.webp", fixtures::encodeAnimation(spinnerFrames(), 3));
  fixtures::writeFile(dir + "/pulse.webp", fixtures::encodeAnimation(pulseFrames(), 0));
}
