#include "platform/jpeg_bilinear.h"

#include <algorithm>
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

ColumnSampling::ColumnSampling(const Sampling& sampling, int result_width,
                               int source_width)
    : sampling_(sampling),
      source_width_(source_width),
      left_(result_width),
      weights_(size_t{4} * result_width) {
  for (int column = 0; column < result_width; ++column) {
    const int64_t x = sampling.x + int64_t{column} * sampling.step_x;
    const uint32_t right_weight = static_cast<uint32_t>(x >> 9 & 0x7F);
    left_[column] =
        static_cast<int32_t>(std::clamp<int64_t>(x >> 16, -2, source_width));
    std::fill_n(weights_.begin() + 4 * column, 4,
                (128 - right_weight) | right_weight << 16);
  }
  // The columns move right from pixel to pixel, so the pixels inside are one
  // run; should they not, the run ends at the first pixel outside.
  auto inside = [&](int column) {
    return left_[column] >= 0 && left_[column] + 1 < source_width;
  };
  inside_begin_ = 0;
  while (inside_begin_ < result_width && !inside(inside_begin_)) {
    ++inside_begin_;
  }
  inside_end_ = inside_begin_;
  while (inside_end_ < result_width && inside(inside_end_)) ++inside_end_;
}

namespace {

// BlendRow for pixels [begin, end), one at a time, with the columns beyond
// the row clamped to its edges.
void BlendPixels(const unsigned char* top, const unsigned char* bottom,
                 int top_weight, int bottom_weight, const int32_t* left,
                 const uint32_t* weights, int source_width, int begin, int end,
                 uint32_t* out) {
  for (int i = begin; i < end; ++i) {
    const int columns[2] = {std::clamp(left[i], 0, source_width - 1),
                            std::clamp(left[i] + 1, 0, source_width - 1)};
    const uint32_t column_weights[2] = {weights[4 * i] & 0xFFFF,
                                        weights[4 * i] >> 16};
    uint32_t pixel = 0;
    for (int c = 0; c < 4; ++c) {
      uint32_t sum = 0;
      for (int side = 0; side < 2; ++side) {
        const size_t at = size_t{4} * columns[side] + c;
        const uint32_t down = static_cast<uint32_t>(top[at] * top_weight +
                                                    bottom[at] * bottom_weight);
        sum += down * column_weights[side];
      }
      pixel |= (sum >> 14) << (8 * c);
    }
    out[i] = pixel;
  }
}

}  // namespace

#if MOZARU_HAVE_AVX2_BLENDS

bool HaveBlends() {
  static const bool have = __builtin_cpu_supports("avx2");
  return have;
}

namespace {

// Two result pixels as 32-bit channel sums shifted down, one in each 128-bit
// lane. Each lane gathers a pixel's left and right source pixels from both
// rows, blends them down the rows and then across.
__attribute__((target("avx2"), always_inline)) inline __m256i BlendTwo(
    const unsigned char* top, const unsigned char* bottom, const int32_t* left,
    const uint32_t* weights, __m256i row_weights) {
  // A lane holds the top row's left and right pixel, then the bottom row's;
  // the bytes go into (top, bottom) pairs, ordered left b, right b, left g,
  // right g, and so on.
  const __m256i pairs =
      _mm256_setr_epi8(0, 8, 4, 12, 1, 9, 5, 13, 2, 10, 6, 14, 3, 11, 7, 15, 0,
                       8, 4, 12, 1, 9, 5, 13, 2, 10, 6, 14, 3, 11, 7, 15);
  auto load = [&](int32_t column) {
    const __m128i top_pixels = _mm_loadl_epi64(
        reinterpret_cast<const __m128i*>(top + ptrdiff_t{4} * column));
    return _mm_castpd_si128(_mm_loadh_pd(
        _mm_castsi128_pd(top_pixels),
        reinterpret_cast<const double*>(bottom + ptrdiff_t{4} * column)));
  };
  const __m256i pixels = _mm256_inserti128_si256(
      _mm256_castsi128_si256(load(left[0])), load(left[1]), 1);
  // Down the rows: left b, right b, left g, ... as 16-bit sums.
  const __m256i down =
      _mm256_maddubs_epi16(_mm256_shuffle_epi8(pixels, pairs), row_weights);
  // Across: left * left weight + right * right weight.
  const __m256i across = _mm256_madd_epi16(
      down, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights)));
  return _mm256_srli_epi32(across, 14);
}

}  // namespace

__attribute__((target("avx2"))) void BlendRow(const unsigned char* top,
                                              const unsigned char* bottom,
                                              int top_weight, int bottom_weight,
                                              const ColumnSampling& columns,
                                              uint32_t* out) {
  const int32_t* left = columns.left_.data();
  const uint32_t* weights = columns.weights_.data();
  const int width = static_cast<int>(columns.left_.size());
  BlendPixels(top, bottom, top_weight, bottom_weight, left, weights,
              columns.source_width_, 0, columns.inside_begin_, out);
  // Byte pairs (top, bottom) times (top_weight, bottom_weight), summed.
  const __m256i row_weights =
      _mm256_set1_epi16(static_cast<int16_t>(bottom_weight << 8 | top_weight));
  int i = columns.inside_begin_;
  for (; i + 8 <= columns.inside_end_; i += 8) {
    const __m256i a =
        BlendTwo(top, bottom, left + i, weights + 4 * i, row_weights);
    const __m256i b =
        BlendTwo(top, bottom, left + i + 2, weights + 4 * i + 8, row_weights);
    const __m256i c =
        BlendTwo(top, bottom, left + i + 4, weights + 4 * i + 16, row_weights);
    const __m256i d =
        BlendTwo(top, bottom, left + i + 6, weights + 4 * i + 24, row_weights);
    // Packing works within lanes, leaving pixels 0 2 4 6 | 1 3 5 7.
    const __m256i words_ab = _mm256_packus_epi32(a, b);
    const __m256i words_cd = _mm256_packus_epi32(c, d);
    const __m256i bytes = _mm256_packus_epi16(words_ab, words_cd);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                        _mm256_permutevar8x32_epi32(
                            bytes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7)));
  }
  BlendPixels(top, bottom, top_weight, bottom_weight, left, weights,
              columns.source_width_, i, width, out);
}

#else

bool HaveBlends() { return false; }

void BlendRow(const unsigned char* top, const unsigned char* bottom,
              int top_weight, int bottom_weight, const ColumnSampling& columns,
              uint32_t* out) {
  BlendPixels(top, bottom, top_weight, bottom_weight, columns.left_.data(),
              columns.weights_.data(), columns.source_width_, 0,
              static_cast<int>(columns.left_.size()), out);
}

#endif

}  // namespace mozaru::platform::bilinear
