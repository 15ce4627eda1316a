#include "PixelRows.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__ARM_NEON)
#include <arm_neon.h>
#endif

namespace {

// floor(v / 255) for v = c * a <= 65025, exact, in 16-bit steps.
inline uint32_t divideBy255(uint32_t v) { return (v + 1 + (v >> 8)) >> 8; }

// Pixels the vector code cannot take in whole groups.
void premultiplyPixels(const uint8_t* src, uint8_t* dst, uint32_t count) {
  for (uint32_t x = 0; x < count; ++x, src += 4, dst += 4) {
    const uint32_t alpha = src[3];
    dst[0] = static_cast<uint8_t>(divideBy255(src[0] * alpha));
    dst[1] = static_cast<uint8_t>(divideBy255(src[1] * alpha));
    dst[2] = static_cast<uint8_t>(divideBy255(src[2] * alpha));
    dst[3] = static_cast<uint8_t>(alpha);
  }
}

// Vector code makes the premultiplying copy cost about what memcpy does; the
// plain loop costs a dozen times more. SSE2 is part of every x86-64 and NEON
// of every arm64 processor.
#if defined(__SSE2__)

// floor(v / 255) = (v * 0x8081) >> 23, exact for v <= 65025 like the
// scalar form, in two steps instead of four.
inline __m128i divideBy255(__m128i v) {
  return _mm_srli_epi16(_mm_mulhi_epu16(v, _mm_set1_epi16(-0x7f7f)), 7);
}

// Two pixels of 16-bit channels times their own alpha, divided by 255.
inline __m128i premultiplyTwo(__m128i channels) {
  const __m128i alphas = _mm_shufflehi_epi16(_mm_shufflelo_epi16(channels, 0xff), 0xff);
  return divideBy255(_mm_mullo_epi16(channels, alphas));
}

// Four pixels: opaque ones stay as they are, the others are premultiplied.
inline __m128i premultiplyFour(__m128i pixels, __m128i alphaLanes) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i colours = _mm_packus_epi16(premultiplyTwo(_mm_unpacklo_epi8(pixels, zero)),
                                           premultiplyTwo(_mm_unpackhi_epi8(pixels, zero)));
  return _mm_or_si128(_mm_andnot_si128(alphaLanes, colours), _mm_and_si128(alphaLanes, pixels));
}

void premultiplyRow(const uint8_t* src, uint8_t* dst, uint32_t width) {
  const __m128i alphaLanes = _mm_set1_epi32(static_cast<int>(0xff000000u));
  uint32_t x = 0;
  for (; x + 16 <= width; x += 16, src += 64, dst += 64) {
    __m128i pixels[4];
    for (int i = 0; i < 4; ++i) pixels[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src) + i);
    // Sixteen opaque pixels stay as they are and sixteen transparent ones
    // become 0: between them most of a typical canvas.
    const __m128i alphas =
        _mm_and_si128(_mm_and_si128(pixels[0], pixels[1]), _mm_and_si128(pixels[2], pixels[3]));
    const bool opaque =
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(alphas, alphaLanes), alphaLanes)) == 0xffff;
    const __m128i anyAlpha =
        _mm_and_si128(_mm_or_si128(_mm_or_si128(pixels[0], pixels[1]), _mm_or_si128(pixels[2], pixels[3])),
                      alphaLanes);
    const bool transparent = _mm_movemask_epi8(_mm_cmpeq_epi8(anyAlpha, _mm_setzero_si128())) == 0xffff;
    if (opaque) {
      for (int i = 0; i < 4; ++i) _mm_storeu_si128(reinterpret_cast<__m128i*>(dst) + i, pixels[i]);
    } else if (transparent) {
      for (int i = 0; i < 4; ++i) _mm_storeu_si128(reinterpret_cast<__m128i*>(dst) + i, _mm_setzero_si128());
    } else {
      for (int i = 0; i < 4; ++i) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst) + i, premultiplyFour(pixels[i], alphaLanes));
      }
    }
  }
  for (; x + 4 <= width; x += 4, src += 16, dst += 16) {
    const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), premultiplyFour(pixels, alphaLanes));
  }
  premultiplyPixels(src, dst, width - x);
}

#elif defined(__ARM_NEON)

inline uint8x8_t premultiplyEight(uint8x8_t channel, uint8x8_t alpha) {
  const uint16x8_t v = vmull_u8(channel, alpha);
  return vshrn_n_u16(vaddq_u16(vaddq_u16(v, vdupq_n_u16(1)), vshrq_n_u16(v, 8)), 8);
}

void premultiplyRow(const uint8_t* src, uint8_t* dst, uint32_t width) {
  uint32_t x = 0;
  for (; x + 16 <= width; x += 16, src += 64, dst += 64) {
    uint8x16x4_t pixels = vld4q_u8(src);  // channels apart
#if defined(__aarch64__)
    // Sixteen opaque pixels stay as they are and sixteen transparent ones
    // become 0: between them most of a typical canvas.
    if (vminvq_u8(pixels.val[3]) == 255) {
      vst4q_u8(dst, pixels);
      continue;
    }
    if (vmaxvq_u8(pixels.val[3]) == 0) {
      vst1q_u8(dst, vdupq_n_u8(0));
      vst1q_u8(dst + 16, vdupq_n_u8(0));
      vst1q_u8(dst + 32, vdupq_n_u8(0));
      vst1q_u8(dst + 48, vdupq_n_u8(0));
      continue;
    }
#endif
    for (int c = 0; c < 3; ++c) {
      pixels.val[c] = vcombine_u8(premultiplyEight(vget_low_u8(pixels.val[c]), vget_low_u8(pixels.val[3])),
                                  premultiplyEight(vget_high_u8(pixels.val[c]), vget_high_u8(pixels.val[3])));
    }
    vst4q_u8(dst, pixels);
  }
  premultiplyPixels(src, dst, width - x);
}

#else

void premultiplyRow(const uint8_t* src, uint8_t* dst, uint32_t width) { premultiplyPixels(src, dst, width); }

#endif

}  // namespace

void copyRgbaRows(const uint8_t* src, size_t srcStride, uint8_t* dst, size_t dstStride, uint32_t width,
                  uint32_t height, bool premultiply) {
  const size_t rowBytes = size_t{width} * 4;
  for (uint32_t y = 0; y < height; ++y, src += srcStride, dst += dstStride) {
    if (premultiply) {
      premultiplyRow(src, dst, width);
    } else {
      std::memcpy(dst, src, rowBytes);
    }
  }
}
