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
