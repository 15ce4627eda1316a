// Weighted sums of source rows, the per-pixel work of area averaging: each
// straight RGBA pixel premultiplied and added, times the weight of its row,
// onto 32-bit sums, one sum per channel; and the colour conversion of sums
// of luma and chroma, once averaged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Adds weight * the premultiplied value of each of `pixels` straight RGBA
// pixels, in 255ths and unrounded: colour * alpha for each colour, and
// alpha * 255. Premultiplying while summing spares a pass over the frame.
void addPremultipliedRowSums(const uint8_t* rgba, size_t pixels, uint16_t weight, uint32_t* sums);

// The same for a row of planes as libwebp decodes a lossy picture: `y` and
// `alpha` hold one value per pixel, `u` and `v` one per two pixels (pixel i
// takes value i / 2); a null `alpha` is opaque. The sums are those of
// (y, u, v, 255) under alpha, which the colour conversion turns into RGB
// only once they are averaged.
void addPremultipliedYuvaRowSums(const uint8_t* y, const uint8_t* u, const uint8_t* v, const uint8_t* alpha,
                                 size_t pixels, uint16_t weight, uint32_t* sums);

// The forms of both that this processor can run, the plain one first and
// the one it uses last, so that tests can check each against the plain one.
struct PremultipliedRowSums {
  const char* name;
  void (*add)(const uint8_t* rgba, size_t pixels, uint16_t weight, uint32_t* sums);
  void (*addYuva)(const uint8_t* y, const uint8_t* u, const uint8_t* v, const uint8_t* alpha, size_t pixels,
                  uint16_t weight, uint32_t* sums);
};
std::vector<PremultipliedRowSums> premultipliedRowSumsVariants();

// Turns `pixels` averaged premultiplied (y, u, v, alpha) values, each on the
// scale of 0 to 255 as the alpha is, into premultiplied (r, g, b, alpha):
// libwebp's conversion with its rounding down taken on average, and each
// colour held between 0 and the alpha, as a premultiplied colour is.
void premultipliedYuvToRgb(float* values, size_t pixels);
