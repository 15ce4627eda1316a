/*
 * Reduces rows of alpha to a least and a greatest value per column, then scans those two arrays
 * for the next column where alpha changes. The two public functions pass straight to one form
 * picked at compile time: SSE2 on x86, NEON on ARM, plain loops elsewhere. The vector forms work
 * on sixteen columns at a time and give the remainder to the plain ones, so their answers match.
 * Nothing is kept between calls: the scan reads only the arrays it is handed, which the reduction
 * must have filled first.
 */
#include "pixels/AlphaChanges.h"

#include <algorithm>

#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>
#define TESSARY_X86 1
#elif defined(__ARM_NEON)
#include <arm_neon.h>
#endif

namespace {

void rangePlain(const uint8_t* alpha, size_t step, size_t rowStride, uint32_t rows, size_t count,
                uint8_t* low, uint8_t* high) {
  // Row 0 seeds both arrays and is read whatever `rows` says, so there must be at least one row
  // unless `count` is 0. A column holding 255, 0, 128 ends as low 0, high 255.
  for (size_t i = 0; i < count; ++i) low[i] = high[i] = alpha[i * step];
  for (uint32_t row = 1; row < rows; ++row) {
    const uint8_t* line = alpha + row * rowStride;
    for (size_t i = 0; i < count; ++i) {
      low[i] = std::min(low[i], line[i * step]);
      high[i] = std::max(high[i], line[i * step]);
    }
  }
}

size_t nextChangePlain(const uint8_t* low, const uint8_t* high, size_t from, size_t count) {
  for (size_t i = from; i < count; ++i) {
    // The last column has no right neighbour and is tested only within itself. With low and high
    // both {5, 5, 9}, a scan from 0 answers 1, the column before the step, and one from 2 answers
    // 3, the count.
    if (low[i] != high[i] || (i + 1 < count && low[i] != low[i + 1])) return i;
  }
  return count;
}

#if defined(TESSARY_X86)

// Sixteen alpha values from `at` on: a plane's bytes, or the alpha bytes of
// sixteen RGBA pixels packed together.
inline __m128i sixteen(const uint8_t* at, size_t step) {
  if (step == 1) return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  // The alpha byte is the last of each pixel: shifted down and packed.
  const __m128i* pixels = reinterpret_cast<const __m128i*>(at - 3);
  // The load starts at the first pixel's first byte, so four loads cover exactly sixteen pixels
  // and read nothing past the last alpha. The shift leaves 0 to 255 in each lane, which neither
  // saturating pack alters, and the packs keep column order.
  const __m128i a = _mm_srli_epi32(_mm_loadu_si128(pixels), 24);
  const __m128i b = _mm_srli_epi32(_mm_loadu_si128(pixels + 1), 24);
  const __m128i c = _mm_srli_epi32(_mm_loadu_si128(pixels + 2), 24);
  const __m128i d = _mm_srli_epi32(_mm_loadu_si128(pixels + 3), 24);
  return _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d));
}

void rangeSse2(const uint8_t* alpha, size_t step, size_t rowStride, uint32_t rows, size_t count, uint8_t* low,
               uint8_t* high) {
  size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    __m128i least = sixteen(alpha + i * step, step);
    __m128i most = least;
    for (uint32_t row = 1; row < rows; ++row) {
      const __m128i values = sixteen(alpha + row * rowStride + i * step, step);
      least = _mm_min_epu8(least, values);
      most = _mm_max_epu8(most, values);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(low + i), least);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(high + i), most);
  }
  // Fewer than sixteen columns remain: a count of 35 leaves 3, from column 32. All three pointers
  // move on by the columns done, and a remainder of 0 writes nothing.
  rangePlain(alpha + i * step, step, rowStride, rows, count - i, low + i, high + i);
}

size_t nextChangeSse2(const uint8_t* low, const uint8_t* high, size_t from, size_t count) {
  // The bound is 17, not 16, because comparing with the next column reads low[i + 16].
  size_t i = from;
  // Mostly one alpha for long runs: sixteen columns at a time.
  for (; i + 17 <= count; i += 16) {
    const __m128i lows = _mm_loadu_si128(reinterpret_cast<const __m128i*>(low + i));
    const __m128i highs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(high + i));
    const __m128i nextLows = _mm_loadu_si128(reinterpret_cast<const __m128i*>(low + i + 1));
    const __m128i same = _mm_and_si128(_mm_cmpeq_epi8(lows, highs), _mm_cmpeq_epi8(lows, nextLows));
    // A clear bit means a change somewhere in this block; the plain scan starts again at the
    // block's first column to find which one.
    if (_mm_movemask_epi8(same) != 0xFFFF) break;
  }
  return nextChangePlain(low, high, i, count);
}

#elif defined(__ARM_NEON)

inline uint8x16_t sixteen(const uint8_t* at, size_t step) {
  // The four-way load separates the channels of sixteen pixels, and the fourth is alpha.
  return step == 1 ? vld1q_u8(at) : vld4q_u8(at - 3).val[3];
}

void rangeNeon(const uint8_t* alpha, size_t step, size_t rowStride, uint32_t rows, size_t count, uint8_t* low,
               uint8_t* high) {
  size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    uint8x16_t least = sixteen(alpha + i * step, step);
    uint8x16_t most = least;
    for (uint32_t row = 1; row < rows; ++row) {
      const uint8x16_t values = sixteen(alpha + row * rowStride + i * step, step);
      least = vminq_u8(least, values);
      most = vmaxq_u8(most, values);
    }
    vst1q_u8(low + i, least);
    vst1q_u8(high + i, most);
  }
  rangePlain(alpha + i * step, step, rowStride, rows, count - i, low + i, high + i);
}

size_t nextChangeNeon(const uint8_t* low, const uint8_t* high, size_t from, size_t count) {
  size_t i = from;
  for (; i + 17 <= count; i += 16) {
    const uint8x16_t lows = vld1q_u8(low + i);
    const uint8x16_t same =
        vandq_u8(vceqq_u8(lows, vld1q_u8(high + i)), vceqq_u8(lows, vld1q_u8(low + i + 1)));
    // Equal lanes compare as 0xFF, so the smallest lane is 0xFF only when no column of the block
    // changes.
    if (vminvq_u8(same) != 0xFF) break;
  }
  return nextChangePlain(low, high, i, count);
}

#endif

}  // namespace

void alphaRangeOfRows(const uint8_t* alpha, size_t step, size_t rowStride, uint32_t rows, size_t count,
                      uint8_t* low, uint8_t* high) {
#if defined(TESSARY_X86)
  rangeSse2(alpha, step, rowStride, rows, count, low, high);
#elif defined(__ARM_NEON)
  rangeNeon(alpha, step, rowStride, rows, count, low, high);
#else
  rangePlain(alpha, step, rowStride, rows, count, low, high);
#endif
}

size_t nextAlphaChange(const uint8_t* low, const uint8_t* high, size_t from, size_t count) {
#if defined(TESSARY_X86)
  return nextChangeSse2(low, high, from, count);
#elif defined(__ARM_NEON)
  return nextChangeNeon(low, high, from, count);
#else
  return nextChangePlain(low, high, from, count);
#endif
}

std::vector<AlphaRange> alphaRangeVariants() {
  std::vector<AlphaRange> variants = {{"plain", rangePlain, nextChangePlain}};
#if defined(TESSARY_X86)
  variants.push_back({"SSE2", rangeSse2, nextChangeSse2});
#elif defined(__ARM_NEON)
  variants.push_back({"NEON", rangeNeon, nextChangeNeon});
#endif
  return variants;
}
