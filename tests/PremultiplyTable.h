// Every 8-bit colour value under every alpha, for checking a premultiplying
// copy: row a of 256 RGBA pixels has alpha a and, in pixel c, the colours c,
// 255 - c and c / 2. Shared by the native tests and the arm64 check, which
// builds without GoogleTest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

inline std::vector<uint8_t> everyColourUnderEveryAlpha() {
  std::vector<uint8_t> straight(256 * 256 * 4);
  for (int a = 0; a < 256; ++a) {
    for (int c = 0; c < 256; ++c) {
      uint8_t* p = &straight[static_cast<size_t>(a * 256 + c) * 4];
      p[0] = static_cast<uint8_t>(c);
      p[1] = static_cast<uint8_t>(255 - c);
      p[2] = static_cast<uint8_t>(c / 2);
      p[3] = static_cast<uint8_t>(a);
    }
  }
  return straight;
}

// What byte `i` of premultiplied `straight` RGBA pixels must be: alpha kept,
// each colour c * a / 255 rounded down.
inline unsigned premultipliedByte(const std::vector<uint8_t>& straight, size_t i) {
  const unsigned alpha = straight[i / 4 * 4 + 3];
  return i % 4 == 3 ? alpha : straight[i] * alpha / 255;
}

// What the premultiplied area sums add for byte `i` of `straight` RGBA
// pixels, in 255ths: each colour times alpha, and alpha times 255.
inline uint32_t premultipliedSumTerm(const std::vector<uint8_t>& straight, size_t i) {
  const uint32_t alpha = straight[i / 4 * 4 + 3];
  return i % 4 == 3 ? alpha * 255 : straight[i] * alpha;
}

// One row of a lossy picture's planes made from row `row` of the table:
// luma from the red of each pixel, alpha from the green (so that it changes
// along the row), chroma (one value per two pixels) from the blue and the
// red of the odd pixels.
struct PlaneRow {
  std::vector<uint8_t> y;
  std::vector<uint8_t> u;
  std::vector<uint8_t> v;
  std::vector<uint8_t> alpha;
};

inline PlaneRow planeRowOf(const std::vector<uint8_t>& straight, size_t row) {
  PlaneRow planes;
  for (size_t p = 0; p < 256; ++p) {
    const uint8_t* pixel = &straight[(row * 256 + p) * 4];
    planes.y.push_back(pixel[0]);
    planes.alpha.push_back(pixel[1]);
    if (p % 2 == 1) {
      planes.u.push_back(pixel[2]);
      planes.v.push_back(pixel[0]);
    }
  }
  return planes;
}

// What the premultiplied area sums add for value `i` (pixel i / 4, channel
// i % 4) of the planes: (y, u, v, 255) times alpha, which is 255 when the
// planes are taken as opaque.
inline uint32_t premultipliedYuvaSumTerm(const PlaneRow& planes, bool opaque, size_t i) {
  const size_t pixel = i / 4;
  const uint32_t alpha = opaque ? 255 : planes.alpha[pixel];
  const uint32_t values[4] = {planes.y[pixel], planes.u[pixel / 2], planes.v[pixel / 2], 255};
  return values[i % 4] * alpha;
}
