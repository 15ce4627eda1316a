/*
 * Accumulates rows of pixels into 32-bit sums of four channels per pixel, either from interleaved
 * RGBA or from separate luma, chroma and alpha planes. Each of the two public entry points hands
 * its row to the vector form chosen when compiling, which takes whole groups of pixels and leaves
 * the rest to the plain loop. The sums are added to, not set, so they must start at zero before
 * the first row of an average. The colour conversion at the end works in place on floats, after
 * the sums have been averaged down to the 0 to 255 scale.
 */
#include "compose/AreaSums.h"

#include <algorithm>

#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>
#define TESSARY_X86 1
#elif defined(__ARM_NEON)
#include <arm_neon.h>
#endif

namespace {

// The plain form, and the pixels the vector code cannot take in whole groups.
void addPremultipliedPixels(const uint8_t* rgba, size_t pixels, uint16_t weight, uint32_t* sums) {
  for (size_t p = 0; p < pixels; ++p, rgba += 4, sums += 4) {
    const uint32_t alpha = rgba[3];
    // With weight 3, a red of 200 under alpha 128 adds 3 * 25600 = 76800. A product is at most
    // 65025 times the weight, so a sum holds while the weights added to it total 66051 or less;
    // beyond that it can wrap.
    for (int c = 0; c < 3; ++c) sums[c] += uint32_t{weight} * (rgba[c] * alpha);
    // Multiplying by 255 puts the alpha on the same scale as colour * alpha, so one divisor serves
    // all four sums.
    sums[3] += uint32_t{weight} * (alpha * 255);
  }
}

void addPremultipliedYuvaPixels(const uint8_t* y, const uint8_t* u, const uint8_t* v, const uint8_t* alpha,
                                size_t pixels, uint16_t weight, uint32_t* sums) {
  for (size_t p = 0; p < pixels; ++p, sums += 4) {
    const uint32_t a = alpha == nullptr ? 255 : alpha[p];
    sums[0] += uint32_t{weight} * (y[p] * a);
    // Chroma is indexed from the start of the row given, so a caller that starts midway must start
    // at an even pixel.
    sums[1] += uint32_t{weight} * (u[p / 2] * a);
    sums[2] += uint32_t{weight} * (v[p / 2] * a);
    sums[3] += uint32_t{weight} * (a * 255);
  }
}

#if defined(TESSARY_X86)

// Two pixels spread in 16-bit lanes, premultiplied in 255ths: every product
// is at most 255 * 255 and fits its lane.
inline __m128i premultipliedLanes(__m128i pixels) {
  // The intrinsic names the highest lane first, so these set lanes 3 and 7, the alphas of the two
  // pixels.
  const __m128i alphaLanes = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
  const __m128i fullAlpha = _mm_set_epi16(255, 0, 0, 0, 255, 0, 0, 0);
  // Copies each pixel's alpha from its fourth lane into all four of its lanes.
  __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(pixels, 0xFF), 0xFF);
  // The alpha lane gets 255 as its factor in place of the alpha itself, otherwise it would yield
  // alpha squared.
  alpha = _mm_or_si128(_mm_andnot_si128(alphaLanes, alpha), fullAlpha);
  return _mm_mullo_epi16(pixels, alpha);
}

// Whether `value & mask` is all zero, in SSE2 alone.
inline bool allZeroUnder(__m128i value, __m128i mask) {
  return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(value, mask), _mm_setzero_si128())) == 0xFFFF;
}

// Adds two pixels' 16-bit lanes, times the weight, onto their eight sums.
inline void addWeightedLanes(__m128i lanes, __m128i weight, bool unweighted, uint32_t* sums) {
  __m128i low;
  __m128i high;
  // A weight of 1 needs no multiplication: interleaving with zero widens the lanes to 32 bits
  // unsigned.
  if (unweighted) {
    low = _mm_unpacklo_epi16(lanes, _mm_setzero_si128());
    high = _mm_unpackhi_epi16(lanes, _mm_setzero_si128());
  } else {
    // The two halves of each 32-bit product are computed apart and interleaved back together:
    // 65025 * 3 = 195075 is low 64003 and high 2. The high half must be the unsigned one, as lanes
    // and weight may exceed 32767.
    const __m128i productLow = _mm_mullo_epi16(lanes, weight);
    const __m128i productHigh = _mm_mulhi_epu16(lanes, weight);
    low = _mm_unpacklo_epi16(productLow, productHigh);
    high = _mm_unpackhi_epi16(productLow, productHigh);
  }
  auto* out = reinterpret_cast<__m128i*>(sums);
  _mm_storeu_si128(out, _mm_add_epi32(_mm_loadu_si128(out), low));
  _mm_storeu_si128(out + 1, _mm_add_epi32(_mm_loadu_si128(out + 1), high));
}

// Adds four RGBA-ordered pixels, premultiplied and weighted, onto their
// sixteen sums.
inline void addFourPixels(__m128i four, __m128i weights, bool unweighted, uint32_t* sums) {
  // Transparent pixels add nothing; frames that blend are mostly made of
  // them where the picture did not change.
  if (allZeroUnder(four, _mm_set1_epi32(static_cast<int>(0xff000000u)))) return;
  const __m128i zero = _mm_setzero_si128();
  // The low half holds pixels 0 and 1, which own the first eight sums; the high half holds pixels
  // 2 and 3.
  addWeightedLanes(premultipliedLanes(_mm_unpacklo_epi8(four, zero)), weights, unweighted, sums);
  addWeightedLanes(premultipliedLanes(_mm_unpackhi_epi8(four, zero)), weights, unweighted, sums + 8);
}

void addPremultipliedSse2(const uint8_t* rgba, size_t pixels, uint16_t weight, uint32_t* sums) {
  const __m128i weights = _mm_set1_epi16(static_cast<short>(weight));
  size_t p = 0;
  for (; p + 4 <= pixels; p += 4) {
    addFourPixels(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rgba + p * 4)), weights, weight == 1,
                  sums + p * 4);
  }
  // For 10 pixels the loop takes two groups of four and this call the last two, so nothing is read
  // or written past the row.
  addPremultipliedPixels(rgba + p * 4, pixels - p, weight, sums + p * 4);
}

// Sixteen pixels at a time, interleaved into the RGBA order (y, u, v, alpha)
// with each chroma value doubled.
void addPremultipliedYuvaSse2(const uint8_t* y, const uint8_t* u, const uint8_t* v, const uint8_t* alpha,
                              size_t pixels, uint16_t weight, uint32_t* sums) {
  const __m128i weights = _mm_set1_epi16(static_cast<short>(weight));
  const __m128i opaque = _mm_set1_epi8(static_cast<char>(0xff));
  size_t p = 0;
  for (; p + 16 <= pixels; p += 16) {
    const __m128i alphas =
        alpha == nullptr ? opaque : _mm_loadu_si128(reinterpret_cast<const __m128i*>(alpha + p));
    // Checked before the colours are loaded, since sixteen transparent pixels leave their sums as
    // they are. A null alpha never gets skipped here, being all 0xff.
    if (allZeroUnder(alphas, opaque)) continue;
    const __m128i lumas = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + p));
    // Loads just eight bytes, the chroma of sixteen pixels.
    const __m128i blues = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(u + p / 2));
    const __m128i reds = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + p / 2));
    const __m128i lumaBlue[2] = {_mm_unpacklo_epi8(lumas, _mm_unpacklo_epi8(blues, blues)),
                                 _mm_unpackhi_epi8(lumas, _mm_unpacklo_epi8(blues, blues))};
    const __m128i redAlpha[2] = {_mm_unpacklo_epi8(_mm_unpacklo_epi8(reds, reds), alphas),
                                 _mm_unpackhi_epi8(_mm_unpacklo_epi8(reds, reds), alphas)};
    for (int half = 0; half < 2; ++half) {
      uint32_t* out = sums + (p + 8 * static_cast<size_t>(half)) * 4;
      // Joining (y, u) pairs with (v, alpha) pairs as 16-bit units gives four whole pixels in y,
      // u, v, alpha order.
      addFourPixels(_mm_unpacklo_epi16(lumaBlue[half], redAlpha[half]), weights, weight == 1, out);
      addFourPixels(_mm_unpackhi_epi16(lumaBlue[half], redAlpha[half]), weights, weight == 1, out + 16);
    }
  }
  // p is a multiple of 16 here, so p / 2 lands on the right chroma value. A null alpha has to stay
  // null, because an offset added to it would no longer read as opaque.
  addPremultipliedYuvaPixels(y + p, u + p / 2, v + p / 2, alpha == nullptr ? nullptr : alpha + p, pixels - p,
                             weight, sums + p * 4);
}

#elif defined(__ARM_NEON)

// Adds four pixels' premultiplied 16-bit channels, times the weight, onto
// their sixteen interleaved sums.
inline void addFour(uint16x4_t red, uint16x4_t green, uint16x4_t blue, uint16x4_t alpha, uint16_t weight,
                    uint32_t* sums) {
  // The load splits the interleaved sums into one vector per channel, and the store below weaves
  // them back.
  uint32x4x4_t channels = vld4q_u32(sums);
  channels.val[0] = vmlal_n_u16(channels.val[0], red, weight);
  channels.val[1] = vmlal_n_u16(channels.val[1], green, weight);
  channels.val[2] = vmlal_n_u16(channels.val[2], blue, weight);
  channels.val[3] = vmlal_n_u16(channels.val[3], alpha, weight);
  vst4q_u32(sums, channels);
}

// Adds eight pixels' channels, premultiplied and weighted, onto their
// thirty-two interleaved sums.
inline void addEight(const uint8x8x4_t& eight, uint16_t weight, uint32_t* sums) {
  // The widening multiply gives full 16-bit products, so 255 * 255 is kept whole.
  const uint16x8_t red = vmull_u8(eight.val[0], eight.val[3]);
  const uint16x8_t green = vmull_u8(eight.val[1], eight.val[3]);
  const uint16x8_t blue = vmull_u8(eight.val[2], eight.val[3]);
  const uint16x8_t alpha = vmull_u8(eight.val[3], vdup_n_u8(255));
  addFour(vget_low_u16(red), vget_low_u16(green), vget_low_u16(blue), vget_low_u16(alpha), weight, sums);
  addFour(vget_high_u16(red), vget_high_u16(green), vget_high_u16(blue), vget_high_u16(alpha), weight,
          sums + 16);
}

void addPremultipliedNeon(const uint8_t* rgba, size_t pixels, uint16_t weight, uint32_t* sums) {
  size_t p = 0;
  for (; p + 8 <= pixels; p += 8) addEight(vld4_u8(rgba + p * 4), weight, sums + p * 4);
  addPremultipliedPixels(rgba + p * 4, pixels - p, weight, sums + p * 4);
}

// Sixteen pixels at a time, each chroma value doubled.
void addPremultipliedYuvaNeon(const uint8_t* y, const uint8_t* u, const uint8_t* v, const uint8_t* alpha,
                              size_t pixels, uint16_t weight, uint32_t* sums) {
  size_t p = 0;
  for (; p + 16 <= pixels; p += 16) {
    const uint8x16_t alphas = alpha == nullptr ? vdupq_n_u8(255) : vld1q_u8(alpha + p);
    if (vmaxvq_u8(alphas) == 0) continue;
    const uint8x16_t lumas = vld1q_u8(y + p);
    // Zipping a vector with itself doubles each value: a, b becomes a, a, b, b. The first result
    // serves pixels 0 to 7 of the group, the second 8 to 15.
    const uint8x8x2_t blues = vzip_u8(vld1_u8(u + p / 2), vld1_u8(u + p / 2));
    const uint8x8x2_t reds = vzip_u8(vld1_u8(v + p / 2), vld1_u8(v + p / 2));
    addEight({{vget_low_u8(lumas), blues.val[0], reds.val[0], vget_low_u8(alphas)}}, weight, sums + p * 4);
    addEight({{vget_high_u8(lumas), blues.val[1], reds.val[1], vget_high_u8(alphas)}}, weight,
             sums + p * 4 + 32);
  }
  addPremultipliedYuvaPixels(y + p, u + p / 2, v + p / 2, alpha == nullptr ? nullptr : alpha + p, pixels - p,
                             weight, sums + p * 4);
}

#endif

}  // namespace

void addPremultipliedRowSums(const uint8_t* rgba, size_t pixels, uint16_t weight, uint32_t* sums) {
#if defined(TESSARY_X86)
  addPremultipliedSse2(rgba, pixels, weight, sums);
#elif defined(__ARM_NEON)
  addPremultipliedNeon(rgba, pixels, weight, sums);
#else
  addPremultipliedPixels(rgba, pixels, weight, sums);
#endif
}

void addPremultipliedYuvaRowSums(const uint8_t* y, const uint8_t* u, const uint8_t* v, const uint8_t* alpha,
                                 size_t pixels, uint16_t weight, uint32_t* sums) {
#if defined(TESSARY_X86)
  addPremultipliedYuvaSse2(y, u, v, alpha, pixels, weight, sums);
#elif defined(__ARM_NEON)
  addPremultipliedYuvaNeon(y, u, v, alpha, pixels, weight, sums);
#else
  addPremultipliedYuvaPixels(y, u, v, alpha, pixels, weight, sums);
#endif
}

std::vector<PremultipliedRowSums> premultipliedRowSumsVariants() {
  std::vector<PremultipliedRowSums> variants = {
      {"plain", addPremultipliedPixels, addPremultipliedYuvaPixels}};
#if defined(TESSARY_X86)
  // Must name the same functions as the entry points above call, or the last variant would no
  // longer be the one in use.
  variants.push_back({"SSE2", addPremultipliedSse2, addPremultipliedYuvaSse2});
#elif defined(__ARM_NEON)
  variants.push_back({"NEON", addPremultipliedNeon, addPremultipliedYuvaNeon});
#endif
  return variants;
}

void premultipliedYuvToRgb(float* values, size_t pixels) {
  // libwebp: colour = (y * 19077 >> 8 + chroma * c >> 8 + offset) >> 6, each
  // shift rounding down. Over many pixels the two inner shifts lose half a
  // step each and the outer one 31.5 of its 64ths, which the offsets take.
  constexpr float kScale = 1.0f / 16384.0f;
  // The shifts by 8 and then 6 divide by 2^14 in all, hence the scale of 1 / 16384.
  constexpr float kLuma = 19077.0f * kScale;
  for (float* p = values; p < values + pixels * 4; p += 4) {
    const float y = p[0];
    const float u = p[1];
    const float v = p[2];
    const float alpha = p[3];
    // The offset is meant for an opaque pixel, so it shrinks with the alpha as the premultiplied
    // values already have. For opaque y = 235, v = 128 this is about 273.63 + 204.29 - 222.91 =
    // 255.
    const float red =
        kLuma * y + 26149.0f * kScale * v - (14234.0f + 1.0f + 31.5f) / 64.0f * (alpha / 255.0f);
    // Here the rounding losses partly cancel: luma loses half a step, but the two subtracted
    // chroma terms give back half a step each, leaving + 0.5.
    const float green = kLuma * y - 6419.0f * kScale * u - 13320.0f * kScale * v +
                        (8708.0f + 0.5f - 31.5f) / 64.0f * (alpha / 255.0f);
    const float blue =
        kLuma * y + 33050.0f * kScale * u - (17685.0f + 1.0f + 31.5f) / 64.0f * (alpha / 255.0f);
    // Some luma and chroma combinations lie outside RGB, so the results can leave the range. All
    // four inputs were read into locals first, since these writes replace them.
    p[0] = std::clamp(red, 0.0f, alpha);
    p[1] = std::clamp(green, 0.0f, alpha);
    p[2] = std::clamp(blue, 0.0f, alpha);
  }
}
