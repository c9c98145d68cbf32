#include "platform/jpeg_bilinear.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define MOZARU_HAVE_AVX2_BLENDS 1
#else
#define MOZARU_HAVE_AVX2_BLENDS 0
#endif

namespace mozaru::platform::bilinear {
namespace {

// The steps below follow cairo 1.16's _cairo_pattern_sampled_area,
// _pixman_image_for_surface and _cairo_matrix_to_pixman_matrix_offset, and
// pixman 0.42's pixman_transform_point_3d and bilinear fast paths, operation
// for operation, so that the doubles round alike.

struct Matrix {
  double xx, yx, xy, yy, x0, y0;
};

// cairo_matrix_multiply: `a` applied first, then `b`.
Matrix Multiply(const Matrix& a, const Matrix& b) {
  return {a.xx * b.xx + a.yx * b.xy,        a.xx * b.yx + a.yx * b.yy,
          a.xy * b.xx + a.yy * b.xy,        a.xy * b.yx + a.yy * b.yy,
          a.x0 * b.xx + a.y0 * b.xy + b.x0, a.x0 * b.yx + a.y0 * b.yy + b.y0};
}

// cairo_matrix_translate.
Matrix Translated(const Matrix& m, double tx, double ty) {
  return Multiply({1, 0, 0, 1, tx, ty}, m);
}

void TransformDistance(const Matrix& m, double& x, double& y) {
  const double new_x = m.xx * x + m.xy * y;
  const double new_y = m.yx * x + m.yy * y;
  x = new_x;
  y = new_y;
}

void TransformPoint(const Matrix& m, double& x, double& y) {
  TransformDistance(m, x, y);
  x += m.x0;
  y += m.y0;
}

// cairo_matrix_invert for the scale-and-translate matrices used here.
bool Invert(Matrix& m) {
  m.x0 = -m.x0;
  m.y0 = -m.y0;
  if (m.xx != 1.) {
    if (m.xx == 0.) return false;
    m.xx = 1. / m.xx;
    m.x0 *= m.xx;
  }
  if (m.yy != 1.) {
    if (m.yy == 0.) return false;
    m.yy = 1. / m.yy;
    m.y0 *= m.yy;
  }
  return true;
}

// _cairo_fixed_16_16_from_double: rounds to the nearest 1/65536 by adding a
// magic number and keeping the low word of the double's bits.
int32_t Fixed(double d) {
  const double biased = d + 103079215104.0;
  uint64_t bits;
  std::memcpy(&bits, &biased, sizeof bits);
  return static_cast<int32_t>(static_cast<uint32_t>(bits));
}

double FixedToDouble(int64_t f) { return static_cast<double>(f) / 65536.0; }

// pixman_transform_point_3d on the affine matrices cairo makes; false when
// the result does not fit pixman's 16.16 numbers.
bool TransformFixed(const int32_t t[3][3], int64_t v[3]) {
  int64_t out[3];
  for (int i = 0; i < 3; ++i) {
    int64_t whole = 0;
    int64_t fraction = 0;
    for (int j = 0; j < 3; ++j) {
      whole += static_cast<int64_t>(t[i][j]) * (v[j] >> 16);
      fraction += static_cast<int64_t>(t[i][j]) * (v[j] & 0xFFFF);
    }
    out[i] = whole + ((fraction + 0x8000) >> 16);
  }
  bool fits = true;
  for (int i = 0; i < 3; ++i) {
    fits = fits && out[i] == static_cast<int32_t>(out[i]);
    v[i] = static_cast<int32_t>(out[i]);
  }
  return fits;
}

// PIXMAN_MAX_INT as cairo defines it.
constexpr double kPixmanMaxInt = 32767;

// _cairo_matrix_has_unity_scale: the determinant within 1/256 of +-1.
bool HasUnityScale(const Matrix& m) {
  const double det = m.xx * m.yy - m.yx * m.xy;
  return std::fabs(det * det - 1.0) < 1.0 / 256;
}

// _cairo_matrix_to_pixman_matrix_offset for a scale matrix that is not a
// plain translation, with the reference point (xc, yc).
bool ToPixman(const Matrix& matrix, double xc, double yc, int32_t t[3][3],
              int& x_offset, int& y_offset) {
  Matrix m = Translated(matrix, 0, 0);
  x_offset = 0;
  y_offset = 0;
  if (m.x0 != 0.0 || m.y0 != 0.0) {
    // pixman limits the offsets to 16 bits, so cairo spreads the
    // translation between them and the matrix.
    double tx = m.x0;
    double ty = m.y0;
    double norm = std::fabs(tx) > std::fabs(ty) ? std::fabs(tx) : std::fabs(ty);
    for (int i = -1; i < 2; i += 2) {
      for (int j = -1; j < 2; j += 2) {
        double den = (m.xx + i) * (m.yy + j) - m.xy * m.yx;
        if (std::fabs(den) < DBL_EPSILON) continue;
        double x = m.y0 * m.xy - m.x0 * (m.yy + j);
        double y = m.x0 * m.yx - m.y0 * (m.xx + i);
        den = 1 / den;
        x *= den;
        y *= den;
        const double new_norm =
            std::fabs(x) > std::fabs(y) ? std::fabs(x) : std::fabs(y);
        if (norm > new_norm) {
          norm = new_norm;
          tx = x;
          ty = y;
        }
      }
    }
    tx = std::floor(tx);
    ty = std::floor(ty);
    x_offset = static_cast<int>(-tx);
    y_offset = static_cast<int>(-ty);
    m = Translated(m, tx, ty);
  }

  // _cairo_matrix_to_pixman_matrix.
  t[0][0] = Fixed(m.xx);
  t[0][1] = Fixed(m.xy);
  t[0][2] = Fixed(m.x0);
  t[1][0] = Fixed(m.yx);
  t[1][1] = Fixed(m.yy);
  t[1][2] = Fixed(m.y0);
  t[2][0] = 0;
  t[2][1] = 0;
  t[2][2] = 1 << 16;
  // With a unity scale cairo skips the correction below and, before that,
  // picks the nearest-neighbour filter; callers never get here with one.
  if (HasUnityScale(m)) return false;
  for (double value : {m.xx, m.xy, m.x0, m.yx, m.yy, m.y0}) {
    if (std::fabs(value) > kPixmanMaxInt) return false;
  }
  Matrix inverse = m;
  if (!Invert(inverse)) return true;
  // Moves pixman's translation so that it agrees with cairo's matrix at
  // the reference point.
  for (int iterations = 5; iterations > 0; --iterations) {
    int64_t v[3] = {Fixed(xc), Fixed(yc), 1 << 16};
    if (!TransformFixed(t, v)) return true;
    double x = FixedToDouble(v[0]);
    double y = FixedToDouble(v[1]);
    TransformPoint(inverse, x, y);
    x -= xc;
    y -= yc;
    TransformDistance(m, x, y);
    const int32_t dx = Fixed(x);
    const int32_t dy = Fixed(y);
    t[0][2] -= dx;
    t[1][2] -= dy;
    if (dx == 0 && dy == 0) break;
  }
  return true;
}

struct IntRect {
  int x, y, width, height;
};

// _cairo_pattern_sampled_area for the bilinear filter and a scale matrix:
// the source pixels cairo expects the paint to read.
IntRect SampledArea(const Matrix& m, const IntRect& extents) {
  double x1 = extents.x + 0.5;
  double y1 = extents.y + 0.5;
  double x2 = x1 + (extents.width - 1);
  double y2 = y1 + (extents.height - 1);
  // One axis of the matrix, as cairo transforms a bounding box: scaled
  // (keeping the lower end first), then moved.
  auto transform = [](double& low, double& high, double scale, double shift) {
    if (scale != 1.) {
      const double a = low * scale;
      const double b = high * scale;
      low = a < b ? a : b;
      high = a < b ? b : a;
    }
    if (shift != 0.) {
      low += shift;
      high += shift;
    }
  };
  transform(x1, x2, m.xx, m.x0);
  transform(y1, y2, m.yy, m.y0);
  constexpr double kPad = 0.495;
  const double left = std::floor(x1 - kPad);
  const double top = std::floor(y1 - kPad);
  const double right = std::floor(x2 + kPad) + 1.0;
  const double bottom = std::floor(y2 + kPad) + 1.0;
  return {static_cast<int>(left), static_cast<int>(top),
          static_cast<int>(right - left), static_cast<int>(bottom - top)};
}

}  // namespace

std::optional<Sampling> CairoSampling(double scale_x, double scale_y,
                                      int result_width,
                                      const BandPaint& paint) {
  const Matrix matrix{scale_x, 0, 0,
                      scale_y, 0, -static_cast<double>(paint.band_start)};
  // _cairo_pattern_analyze_filter: the translation is whole, so a unity
  // scale is pixel exact and gets the nearest-neighbour filter.
  if (HasUnityScale(matrix)) return std::nullopt;

  const IntRect extents{0, paint.first, result_width, paint.end - paint.first};
  const IntRect sample = SampledArea(matrix, extents);
  // A single sampled pixel becomes a solid colour; cairo otherwise keeps
  // the pattern's EXTEND_PAD, even where it expects no sample outside.
  if (sample.width == 1 && sample.height == 1) return std::nullopt;

  int32_t t[3][3];
  int x_offset = 0;
  int y_offset = 0;
  if (!ToPixman(matrix, extents.x + extents.width / 2.,
                extents.y + extents.height / 2., t, x_offset, y_offset)) {
    return std::nullopt;
  }
  // pixman's bilinear main loop: the centre of the first pixel, through the
  // transform, less half a pixel.
  Sampling sampling;
  const int64_t src_x = extents.x + x_offset;
  const int64_t src_y = extents.y + y_offset;
  int64_t v[3] = {src_x * 65536 + 0x8000, src_y * 65536 + 0x8000, 1 << 16};
  if (!TransformFixed(t, v)) return std::nullopt;
  sampling.x = v[0] - 0x8000;
  sampling.y = v[1] - 0x8000;
  sampling.step_x = t[0][0];
  sampling.step_y = t[1][1];
  return sampling;
}

#if MOZARU_HAVE_AVX2_BLENDS

bool HaveBlends() {
  static const bool have = __builtin_cpu_supports("avx2");
  return have;
}

__attribute__((target("avx2"))) void BlendRows(const unsigned char* top,
                                               const unsigned char* bottom,
                                               size_t bytes, int top_weight,
                                               int bottom_weight,
                                               int16_t* out) {
  // Byte pairs (top, bottom) times (top_weight, bottom_weight), summed.
  const __m256i weights =
      _mm256_set1_epi16(static_cast<int16_t>(bottom_weight << 8 | top_weight));
  size_t i = 0;
  for (; i + 32 <= bytes; i += 32) {
    const __m256i t =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(top + i));
    const __m256i b =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bottom + i));
    // The unpacks work within 128-bit lanes: low holds bytes 0-7 and 16-23,
    // high 8-15 and 24-31.
    const __m256i low =
        _mm256_maddubs_epi16(_mm256_unpacklo_epi8(t, b), weights);
    const __m256i high =
        _mm256_maddubs_epi16(_mm256_unpackhi_epi8(t, b), weights);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                        _mm256_permute2x128_si256(low, high, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i + 16),
                        _mm256_permute2x128_si256(low, high, 0x31));
  }
  for (; i < bytes; ++i) {
    out[i] =
        static_cast<int16_t>(top[i] * top_weight + bottom[i] * bottom_weight);
  }
}

namespace {

// Two result pixels as 32-bit channel sums shifted down: one in each
// 128-bit lane.
__attribute__((target("avx2"), always_inline)) inline __m256i BlendTwo(
    const int16_t* blended, const int32_t* index, const uint32_t* weights) {
  // Left and right pixel's channels interleaved: b b g g r r x x.
  const __m256i interleave =
      _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15, 0,
                       1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
  const __m256i spread = _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1);
  __m256i pairs = _mm256_castsi128_si256(_mm_loadu_si128(
      reinterpret_cast<const __m128i*>(blended + 4 * index[0])));
  pairs = _mm256_inserti128_si256(
      pairs,
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(blended + 4 * index[1])),
      1);
  pairs = _mm256_shuffle_epi8(pairs, interleave);
  const __m256i w = _mm256_permutevar8x32_epi32(
      _mm256_castsi128_si256(
          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(weights))),
      spread);
  return _mm256_srli_epi32(_mm256_madd_epi16(pairs, w), 14);
}

}  // namespace

__attribute__((target("avx2"))) void BlendColumns(const int16_t* blended,
                                                  const int32_t* index,
                                                  const uint32_t* weights,
                                                  int count, uint32_t* out) {
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i a = BlendTwo(blended, index + i, weights + i);
    const __m256i b = BlendTwo(blended, index + i + 2, weights + i + 2);
    const __m256i c = BlendTwo(blended, index + i + 4, weights + i + 4);
    const __m256i d = BlendTwo(blended, index + i + 6, weights + i + 6);
    // Packing works within lanes, leaving pixels 0 2 4 6 | 1 3 5 7.
    const __m256i words_ab = _mm256_packus_epi32(a, b);
    const __m256i words_cd = _mm256_packus_epi32(c, d);
    const __m256i bytes = _mm256_packus_epi16(words_ab, words_cd);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                        _mm256_permutevar8x32_epi32(
                            bytes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7)));
  }
  for (; i < count; ++i) {
    const int16_t* left = blended + 4 * index[i];
    const uint32_t left_weight = weights[i] & 0xFFFF;
    const uint32_t right_weight = weights[i] >> 16;
    uint32_t pixel = 0;
    for (int c = 0; c < 4; ++c) {
      const uint32_t sum =
          (static_cast<uint32_t>(left[c]) * left_weight +
           static_cast<uint32_t>(left[4 + c]) * right_weight) >>
          14;
      pixel |= sum << (8 * c);
    }
    out[i] = pixel;
  }
}

#else

bool HaveBlends() { return false; }

void BlendRows(const unsigned char*, const unsigned char*, size_t, int, int,
               int16_t*) {}

void BlendColumns(const int16_t*, const int32_t*, const uint32_t*, int,
                  uint32_t*) {}

#endif

}  // namespace mozaru::platform::bilinear
