// The premultiplying copy as an arm64 Android device runs it, in NEON: built
// with the arm64 cross compiler and run under qemu by check_arm64.sh. Every
// colour under every alpha, rows of widths that leave every kind of tail.
#include <cstdio>
#include <vector>

#include "PixelRows.h"
#include "PremultiplyTable.h"

int main() {
#if !defined(__ARM_NEON)
  std::puts("not built for NEON");
  return 1;
#endif
  const std::vector<uint8_t> straight = everyColourUnderEveryAlpha();
  int wrong = 0;
  for (int width : {256, 255, 17, 16, 15, 1}) {
    std::vector<uint8_t> out(straight.size(), 0xEE);
    copyRgbaRows(straight.data(), 256 * 4, out.data(), 256 * 4, static_cast<uint32_t>(width), 256, true);
    for (size_t i = 0; i < out.size(); ++i) {
      const size_t x = (i / 4) % 256;
      const unsigned expected = x >= static_cast<size_t>(width) ? 0xEE : premultipliedByte(straight, i);
      if (out[i] != expected) ++wrong;
    }
  }
  std::printf("NEON premultiply: %d wrong bytes\n", wrong);
  return wrong == 0 ? 0 : 1;
}
