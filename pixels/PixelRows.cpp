#include "pixels/PixelRows.h"

#include <algorithm>
#include <cstring>
#include <new>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TESSARY_X86 1
#elif defined(__ARM_NEON)
#include <arm_neon.h>
#endif

namespace {

// floor(v / 255) for v = c * a <= 65025, exact, in 16-bit steps.
inline uint32_t divideBy255(uint32_t v) { return (v + 1 + (v >> 8)) >> 8; }

// The plain form, and the pixels the vector code cannot take in whole groups.
void premultiplyPixels(const uint8_t* src, uint8_t* dst, size_t count) {
  for (size_t x = 0; x < count; ++x, src += 4, dst += 4) {
    const uint32_t alpha = src[3];
    dst[0] = static_cast<uint8_t>(divideBy255(src[0] * alpha));
    dst[1] = static_cast<uint8_t>(divideBy255(src[1] * alpha));
    dst[2] = static_cast<uint8_t>(divideBy255(src[2] * alpha));
    dst[3] = static_cast<uint8_t>(alpha);
  }
}

// Vector code makes the premultiplying copy cost about what memcpy does on
// opaque and transparent pixels; the plain loop costs a dozen times more.
// Groups of opaque pixels stay as they are and groups of transparent ones
// become 0: between them most of a typical canvas. SSE2 is part of every
// x86-64 processor, AVX2 of most, NEON of every arm64 one.
#if defined(TESSARY_X86)

// Just after a frame is drawn, the canvas and the bitmap are partly out of
// the nearest caches: the vector loops ask for both lines this far ahead,
// which brought frames into a bitmap from 1.05 to 1.01 of the time into a
// ByteBuffer on a 512 x 512 sticker. A prefetch is a hint and never faults,
// past the end included.
constexpr size_t prefetchDistance = 2048;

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

void premultiplyRowSse2(const uint8_t* src, uint8_t* dst, size_t width) {
  const __m128i alphaLanes = _mm_set1_epi32(static_cast<int>(0xff000000u));
  size_t x = 0;
  for (; x + 16 <= width; x += 16, src += 64, dst += 64) {
    __builtin_prefetch(src + prefetchDistance, 0);
    __builtin_prefetch(dst + prefetchDistance, 1);
    const __m128i* in = reinterpret_cast<const __m128i*>(src);
    const __m128i p0 = _mm_loadu_si128(in);
    const __m128i p1 = _mm_loadu_si128(in + 1);
    const __m128i p2 = _mm_loadu_si128(in + 2);
    const __m128i p3 = _mm_loadu_si128(in + 3);
    const __m128i alphas =
        _mm_and_si128(_mm_and_si128(_mm_and_si128(p0, p1), _mm_and_si128(p2, p3)), alphaLanes);
    const __m128i anyAlpha =
        _mm_and_si128(_mm_or_si128(_mm_or_si128(p0, p1), _mm_or_si128(p2, p3)), alphaLanes);
    // One branch per line, not a choice per group: a compiler that turns
    // the choice into a select premultiplies every group.
    __m128i* out = reinterpret_cast<__m128i*>(dst);
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(alphas, alphaLanes)) == 0xffff) {
      _mm_storeu_si128(out, p0);
      _mm_storeu_si128(out + 1, p1);
      _mm_storeu_si128(out + 2, p2);
      _mm_storeu_si128(out + 3, p3);
    } else if (_mm_movemask_epi8(_mm_cmpeq_epi8(anyAlpha, _mm_setzero_si128())) == 0xffff) {
      for (int i = 0; i < 4; ++i) _mm_storeu_si128(out + i, _mm_setzero_si128());
    } else {
      _mm_storeu_si128(out, premultiplyFour(p0, alphaLanes));
      _mm_storeu_si128(out + 1, premultiplyFour(p1, alphaLanes));
      _mm_storeu_si128(out + 2, premultiplyFour(p2, alphaLanes));
      _mm_storeu_si128(out + 3, premultiplyFour(p3, alphaLanes));
    }
  }
  for (; x + 4 <= width; x += 4, src += 16, dst += 16) {
    const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), premultiplyFour(pixels, alphaLanes));
  }
  premultiplyPixels(src, dst, width - x);
}

// Tuned for processors with AVX2, whose unaligned 32-byte loads need not be
// split in two as the generic tuning does.
#define TESSARY_AVX2 __attribute__((target("avx2,tune=haswell")))

TESSARY_AVX2 inline __m256i divideBy255(__m256i v) {
  return _mm256_srli_epi16(_mm256_mulhi_epu16(v, _mm256_set1_epi16(-0x7f7f)), 7);
}

// Eight pixels, as premultiplyFour; one byte shuffle spreads each alpha over
// its pixel's 16-bit channels.
TESSARY_AVX2 inline __m256i premultiplyEight(__m256i pixels, __m256i alphaLanes) {
  const __m256i spreadAlpha = _mm256_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15, 6, 7,
                                               6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i low = _mm256_unpacklo_epi8(pixels, zero);
  const __m256i high = _mm256_unpackhi_epi8(pixels, zero);
  const __m256i colours =
      _mm256_packus_epi16(divideBy255(_mm256_mullo_epi16(low, _mm256_shuffle_epi8(low, spreadAlpha))),
                          divideBy255(_mm256_mullo_epi16(high, _mm256_shuffle_epi8(high, spreadAlpha))));
  return _mm256_blendv_epi8(colours, pixels, alphaLanes);
}

// The eight pixels from pixel x on.
TESSARY_AVX2 inline void premultiplyEightAt(const uint8_t* src, uint8_t* dst, size_t x, __m256i alphaLanes) {
  const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + x * 4));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x * 4), premultiplyEight(pixels, alphaLanes));
}

TESSARY_AVX2 void premultiplyRowAvx2(const uint8_t* src, uint8_t* dst, size_t width) {
  if (width < 8) {
    premultiplyPixels(src, dst, width);
    return;
  }
  const __m256i alphaLanes = _mm256_set1_epi32(static_cast<int>(0xff000000u));
  // A store that straddles two cache lines costs two, and a Java buffer is
  // often 16 bytes off a 32-byte boundary: the first eight pixels go out as
  // they lie, and the loop starts at the boundary after them, doing again
  // the few pixels before it. Redoing a pixel writes the same bytes.
  size_t x = 0;
  const uintptr_t misalignment = reinterpret_cast<uintptr_t>(dst) % 32;
  if (misalignment != 0 && misalignment % 4 == 0) {
    premultiplyEightAt(src, dst, 0, alphaLanes);
    x = (32 - misalignment) / 4;
  }
  // A cache line at a time where it is all opaque or all transparent, the
  // most of a sticker's canvas.
  for (; x + 16 <= width; x += 16) {
    __builtin_prefetch(src + x * 4 + prefetchDistance, 0);
    __builtin_prefetch(dst + x * 4 + prefetchDistance, 1);
    const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + x * 4));
    const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + x * 4 + 32));
    const __m256i alphas = _mm256_and_si256(_mm256_and_si256(first, second), alphaLanes);
    const __m256i anyAlpha = _mm256_and_si256(_mm256_or_si256(first, second), alphaLanes);
    __m256i* out = reinterpret_cast<__m256i*>(dst + x * 4);
    if (_mm256_testc_si256(alphas, alphaLanes)) {
      _mm256_storeu_si256(out, first);
      _mm256_storeu_si256(out + 1, second);
    } else if (_mm256_testz_si256(anyAlpha, anyAlpha)) {
      _mm256_storeu_si256(out, _mm256_setzero_si256());
      _mm256_storeu_si256(out + 1, _mm256_setzero_si256());
    } else {
      _mm256_storeu_si256(out, premultiplyEight(first, alphaLanes));
      _mm256_storeu_si256(out + 1, premultiplyEight(second, alphaLanes));
    }
  }
  // Fewer than sixteen left: at most one group of eight, then the last
  // eight pixels of the row, again overlapping what is done.
  if (x + 8 <= width) premultiplyEightAt(src, dst, x, alphaLanes);
  premultiplyEightAt(src, dst, width - 8, alphaLanes);
}

// Asked while static objects are built, maybe before libgcc's own detection
// has run: hence the explicit init.
bool hasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

using RowCopy = void (*)(const uint8_t*, uint8_t*, size_t);
const RowCopy premultiplyRow = hasAvx2() ? premultiplyRowAvx2 : premultiplyRowSse2;

#elif defined(__ARM_NEON)

inline uint8x8_t premultiplyEight(uint8x8_t channel, uint8x8_t alpha) {
  const uint16x8_t v = vmull_u8(channel, alpha);
  return vshrn_n_u16(vaddq_u16(vaddq_u16(v, vdupq_n_u16(1)), vshrq_n_u16(v, 8)), 8);
}

void premultiplyRowNeon(const uint8_t* src, uint8_t* dst, size_t width) {
  size_t x = 0;
  for (; x + 16 <= width; x += 16, src += 64, dst += 64) {
    uint8x16x4_t pixels = vld4q_u8(src);  // channels apart
#if defined(__aarch64__)
    if (vminvq_u8(pixels.val[3]) == 255) {
      vst4q_u8(dst, pixels);
      continue;
    }
    if (vmaxvq_u8(pixels.val[3]) == 0) {
      for (int i = 0; i < 4; ++i) vst1q_u8(dst + 16 * i, vdupq_n_u8(0));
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

const auto premultiplyRow = premultiplyRowNeon;

#else

const auto premultiplyRow = premultiplyPixels;

#endif

}  // namespace

void copyRgbaRows(const uint8_t* src, size_t srcStride, uint8_t* dst, size_t dstStride, uint32_t width,
                  uint32_t height, PixelLayout layout) {
  // Rows tight on both sides are copied as one long row: memcpy moves a
  // large block faster than it moves its rows one by one, and the vector
  // premultiply meets no row ends.
  const size_t rowBytes = size_t{width} * 4;
  const bool tight = srcStride == rowBytes && dstStride == rowBytes;
  const size_t runPixels = tight ? size_t{width} * height : width;
  const uint32_t runs = tight ? 1 : height;
  for (uint32_t run = 0; run < runs; ++run, src += srcStride, dst += dstStride) {
    switch (layout) {
      case PixelLayout::Rgba:
        std::memcpy(dst, src, runPixels * 4);
        break;
      case PixelLayout::PremultipliedRgba:
        premultiplyRow(src, dst, runPixels);
        break;
      case PixelLayout::Bgra:
        swapRedAndBlue(src, dst, runPixels);
        break;
    }
  }
}

void swapRedAndBlue(const uint8_t* src, uint8_t* dst, size_t width) {
  // On 32-bit words, whatever the byte order: bytes 0 and 2 trade places.
  size_t x = 0;
#if defined(TESSARY_X86)
  const __m128i keep = _mm_set1_epi32(static_cast<int>(0xff00ff00u));
  const __m128i low = _mm_set1_epi32(0xff);
  for (; x + 4 <= width; x += 4) {
    const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x * 4));
    const __m128i swapped = _mm_or_si128(_mm_and_si128(pixels, keep),
                                         _mm_or_si128(_mm_and_si128(_mm_srli_epi32(pixels, 16), low),
                                                      _mm_slli_epi32(_mm_and_si128(pixels, low), 16)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x * 4), swapped);
  }
#elif defined(__ARM_NEON)
  for (; x + 16 <= width; x += 16) {
    uint8x16x4_t pixels = vld4q_u8(src + x * 4);
    const uint8x16_t red = pixels.val[0];
    pixels.val[0] = pixels.val[2];
    pixels.val[2] = red;
    vst4q_u8(dst + x * 4, pixels);
  }
#endif
  for (; x < width; ++x) {
    const uint8_t first = src[x * 4];
    const uint8_t third = src[x * 4 + 2];
    dst[x * 4] = third;
    dst[x * 4 + 1] = src[x * 4 + 1];
    dst[x * 4 + 2] = first;
    dst[x * 4 + 3] = src[x * 4 + 3];
  }
}

namespace {

// Division by an alpha as a multiply and a shift: for numerators below 2^16
// and divisors below 2^8, floor(n * ceil(2^24 / a) / 2^24) is floor(n / a)
// exactly.
constexpr int kReciprocalShift = 24;
struct AlphaReciprocals {
  uint32_t of[256] = {};
  constexpr AlphaReciprocals() {
    for (uint32_t alpha = 1; alpha < 256; ++alpha) of[alpha] = ((1u << kReciprocalShift) + alpha - 1) / alpha;
  }
};
constexpr AlphaReciprocals kAlphaReciprocals;

}  // namespace

namespace {

// The plain form, and the pixels the vector code cannot take in whole groups.
void unpremultiplyPixels(const uint8_t* src, uint8_t* dst, size_t width) {
  for (size_t x = 0; x < width; ++x, src += 4, dst += 4) {
    const uint32_t alpha = src[3];
    if (alpha == 255) {
      std::memcpy(dst, src, 4);
      continue;
    }
    const uint64_t reciprocal = kAlphaReciprocals.of[alpha];
    for (int c = 0; c < 3; ++c) {
      const uint64_t straight = ((src[c] * 255u + alpha / 2) * reciprocal) >> kReciprocalShift;
      dst[c] = static_cast<uint8_t>(std::min<uint64_t>(255, straight));
    }
    dst[3] = src[3];
  }
}

#if defined(TESSARY_X86)

// 1 / a as a float, 0 for a = 0 (whose pixels become 0).
struct AlphaInverses {
  float of[256] = {};
  constexpr AlphaInverses() {
    for (int alpha = 1; alpha < 256; ++alpha) of[alpha] = 1.0f / static_cast<float>(alpha);
  }
};
constexpr AlphaInverses kAlphaInverses;

// One pixel's channels in 32-bit lanes, each colour c under alpha a as
// floor((c * 255 + a / 2) / a) before saturation. In floats:
// (n + 0.5) / a lies within (0.5 - 0.02) / a of n / a after two roundings
// (n < 2^16), and n / a is within (a - 1) / a below the next integer, so
// truncation gives the integer quotient exactly. The alpha lane is restored
// by the caller.
inline __m128i unpremultiplyOne(__m128i channels, uint8_t alpha) {
  const __m128i numerators =
      _mm_add_epi32(_mm_sub_epi32(_mm_slli_epi32(channels, 8), channels), _mm_set1_epi32(alpha / 2));
  const __m128 quotients = _mm_mul_ps(_mm_add_ps(_mm_cvtepi32_ps(numerators), _mm_set1_ps(0.5f)),
                                      _mm_set1_ps(kAlphaInverses.of[alpha]));
  return _mm_cvttps_epi32(quotients);
}

// Four pixels at a time: groups of opaque pixels are copied, groups of
// transparent ones cleared, the rest divided in floats with no branch per
// pixel, which costs a few times less than the plain loop on translucent
// pictures such as stickers' edges and shadows.
void unpremultiplySse2(const uint8_t* src, uint8_t* dst, size_t width) {
  const __m128i alphaBytes = _mm_set1_epi32(static_cast<int>(0xff000000u));
  const __m128i zero = _mm_setzero_si128();
  size_t x = 0;
  for (; x + 4 <= width; x += 4) {
    const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x * 4));
    const __m128i alphas = _mm_and_si128(four, alphaBytes);
    __m128i out;
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(alphas, alphaBytes)) == 0xFFFF) {
      out = four;
    } else if (_mm_movemask_epi8(_mm_cmpeq_epi32(alphas, zero)) == 0xFFFF) {
      out = zero;
    } else {
      const uint8_t* pixel = src + x * 4;
      const __m128i low = _mm_unpacklo_epi8(four, zero);
      const __m128i high = _mm_unpackhi_epi8(four, zero);
      const __m128i first = _mm_packs_epi32(unpremultiplyOne(_mm_unpacklo_epi16(low, zero), pixel[3]),
                                            unpremultiplyOne(_mm_unpackhi_epi16(low, zero), pixel[7]));
      const __m128i second = _mm_packs_epi32(unpremultiplyOne(_mm_unpacklo_epi16(high, zero), pixel[11]),
                                             unpremultiplyOne(_mm_unpackhi_epi16(high, zero), pixel[15]));
      // Saturating packs clamp at 255; the alpha bytes come back as they were.
      out = _mm_or_si128(_mm_andnot_si128(alphaBytes, _mm_packus_epi16(first, second)), alphas);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x * 4), out);
  }
  unpremultiplyPixels(src + x * 4, dst + x * 4, width - x);
}

#endif

}  // namespace

void unpremultiplyRow(const uint8_t* src, uint8_t* dst, size_t width) {
#if defined(TESSARY_X86)
  unpremultiplySse2(src, dst, width);
#else
  unpremultiplyPixels(src, dst, width);
#endif
}

std::unique_ptr<uint8_t[]> unpremultipliedCopy(const uint8_t* src, size_t srcStride, uint32_t width,
                                               uint32_t height) {
  std::unique_ptr<uint8_t[]> straight(new (std::nothrow) uint8_t[size_t{width} * height * 4]);
  if (straight == nullptr) return nullptr;
  for (uint32_t y = 0; y < height; ++y, src += srcStride) {
    unpremultiplyRow(src, straight.get() + size_t{y} * width * 4, width);
  }
  return straight;
}

std::vector<PremultiplyRow> premultiplyRowVariants() {
  std::vector<PremultiplyRow> variants = {{"plain", premultiplyPixels}};
#if defined(TESSARY_X86)
  variants.push_back({"SSE2", premultiplyRowSse2});
  if (hasAvx2()) variants.push_back({"AVX2", premultiplyRowAvx2});
#elif defined(__ARM_NEON)
  variants.push_back({"NEON", premultiplyRowNeon});
#endif
  return variants;
}
