#include "platform/jpeg_enlarge.h"

#include <algorithm>
#include <cstddef>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define MOZARU_HAVE_AVX2_ENLARGE 1
#else
#define MOZARU_HAVE_AVX2_ENLARGE 0
#endif

namespace mozaru::platform::bilinear {
namespace {

// AcrossRow for pixels [begin, end), one at a time, with the columns beyond
// the row clamped to its edges.
void AcrossPixels(const unsigned char* row, const ColumnSampling& columns,
                  int begin, int end, uint16_t* sums) {
  const int last = columns.source_width() - 1;
  for (int i = begin; i < end; ++i) {
    const int32_t left = columns.left()[i];
    const unsigned char* pixels[2] = {row + 4 * std::clamp(left, 0, last),
                                      row + 4 * std::clamp(left + 1, 0, last)};
    const uint32_t weights = columns.weights()[4 * i];
    for (int c = 0; c < 4; ++c) {
      sums[4 * i + c] = static_cast<uint16_t>(
          pixels[0][c] * (weights & 0xFFFF) + pixels[1][c] * (weights >> 16));
    }
  }
}

void DownPixels(const uint16_t* top, const uint16_t* bottom, int top_weight,
                int bottom_weight, int begin, int end, uint32_t* out) {
  for (int i = begin; i < end; ++i) {
    uint32_t pixel = 0;
    for (int c = 0; c < 4; ++c) {
      const uint32_t sum = static_cast<uint32_t>(
          top[4 * i + c] * top_weight + bottom[4 * i + c] * bottom_weight);
      pixel |= (sum >> 14) << (8 * c);
    }
    out[i] = pixel;
  }
}

}  // namespace

#if MOZARU_HAVE_AVX2_ENLARGE

namespace {

// The sums of two result pixels: each lane gathers a pixel's left and right
// source pixels, widens them to 16 bits as (left, right) pairs of each
// channel and weighs each pair.
__attribute__((target("avx2"), always_inline)) inline __m256i AcrossTwo(
    const unsigned char* row, const int32_t* left, const uint32_t* weights) {
  const __m128i pairs =
      _mm_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
  const __m128i first = _mm_loadl_epi64(
      reinterpret_cast<const __m128i*>(row + ptrdiff_t{4} * left[0]));
  const __m128i both = _mm_castpd_si128(_mm_loadh_pd(
      _mm_castsi128_pd(first),
      reinterpret_cast<const double*>(row + ptrdiff_t{4} * left[1])));
  const __m256i words = _mm256_cvtepu8_epi16(_mm_shuffle_epi8(both, pairs));
  return _mm256_madd_epi16(
      words, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights)));
}

// Four result pixels as 16-bit channels: each lane holds two pixels of
// both rows, the low halves pairing the first, the high halves the second,
// and the shifted sums pack back in that order.
__attribute__((target("avx2"), always_inline)) inline __m256i DownFour(
    const uint16_t* top, const uint16_t* bottom, __m256i row_weights, int at) {
  const __m256i t = _mm256_loadu_si256(
      reinterpret_cast<const __m256i*>(top + ptrdiff_t{4} * at));
  const __m256i b = _mm256_loadu_si256(
      reinterpret_cast<const __m256i*>(bottom + ptrdiff_t{4} * at));
  const __m256i low = _mm256_srli_epi32(
      _mm256_madd_epi16(_mm256_unpacklo_epi16(t, b), row_weights), 14);
  const __m256i high = _mm256_srli_epi32(
      _mm256_madd_epi16(_mm256_unpackhi_epi16(t, b), row_weights), 14);
  return _mm256_packus_epi32(low, high);
}

}  // namespace

__attribute__((target("avx2"))) void AcrossRow(const unsigned char* row,
                                               const ColumnSampling& columns,
                                               uint16_t* sums) {
  const int32_t* left = columns.left();
  const uint32_t* weights = columns.weights();
  AcrossPixels(row, columns, 0, columns.inside_begin(), sums);
  int i = columns.inside_begin();
  for (; i + 4 <= columns.inside_end(); i += 4) {
    const __m256i a = AcrossTwo(row, left + i, weights + 4 * i);
    const __m256i b = AcrossTwo(row, left + i + 2, weights + 4 * i + 8);
    // Packing works within lanes, leaving pixels 0 2 | 1 3.
    _mm256_storeu_si256(
        reinterpret_cast<__m256i*>(sums + 4 * i),
        _mm256_permute4x64_epi64(_mm256_packus_epi32(a, b), 0xD8));
  }
  AcrossPixels(row, columns, i, columns.width(), sums);
}

__attribute__((target("avx2"))) void DownRow(const uint16_t* top,
                                             const uint16_t* bottom,
                                             int top_weight, int bottom_weight,
                                             int width, uint32_t* out) {
  // (top, bottom) word pairs times (top_weight, bottom_weight), summed.
  const __m256i row_weights = _mm256_set1_epi32(
      static_cast<int32_t>(static_cast<uint32_t>(bottom_weight) << 16 |
                           static_cast<uint32_t>(top_weight)));
  int i = 0;
  for (; i + 8 <= width; i += 8) {
    // Pixels 0 1 4 5 | 2 3 6 7 once packed to bytes.
    const __m256i bytes =
        _mm256_packus_epi16(DownFour(top, bottom, row_weights, i),
                            DownFour(top, bottom, row_weights, i + 4));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                        _mm256_permutevar8x32_epi32(
                            bytes, _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7)));
  }
  DownPixels(top, bottom, top_weight, bottom_weight, i, width, out);
}

#else

void AcrossRow(const unsigned char* row, const ColumnSampling& columns,
               uint16_t* sums) {
  AcrossPixels(row, columns, 0, columns.width(), sums);
}

void DownRow(const uint16_t* top, const uint16_t* bottom, int top_weight,
             int bottom_weight, int width, uint32_t* out) {
  DownPixels(top, bottom, top_weight, bottom_weight, 0, width, out);
}

#endif

}  // namespace mozaru::platform::bilinear
