// Paints the saver's background pictures and the picture its form starts
// with, and writes them as baseline JPEG files.
//
//   make_backgrounds OUT_DIR
//
// writes OUT_DIR/kabe0.jpg .. kabe3.jpg (1920x1080) and OUT_DIR/design.jpg
// (640x480). Every picture comes from fixed seeds, so the same build of this
// program writes the same bytes on every run.

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

// jpeglib.h uses size_t and FILE without including their headers itself.
#include <jpeglib.h>

namespace {

constexpr double kTau = 2.0 * std::numbers::pi;

struct Colour {
  double r = 0.0;
  double g = 0.0;
  double b = 0.0;
};

Colour operator+(Colour a, Colour b) {
  return {a.r + b.r, a.g + b.g, a.b + b.b};
}
Colour operator*(Colour a, double k) { return {a.r * k, a.g * k, a.b * k}; }

Colour Mix(Colour a, Colour b, double t) { return a * (1.0 - t) + b * t; }

// Screen blend: how light adds to light on film, never past white.
Colour Screen(Colour a, Colour b) {
  return {1.0 - (1.0 - a.r) * (1.0 - b.r), 1.0 - (1.0 - a.g) * (1.0 - b.g),
          1.0 - (1.0 - a.b) * (1.0 - b.b)};
}

double Smoothstep(double edge0, double edge1, double x) {
  const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
  return t * t * (3.0 - 2.0 * t);
}

// SplitMix64: tiny, and unlike the standard distributions its output is the
// same with every compiler and library, which keeps the pictures
// reproducible.
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}

  uint64_t Next() {
    uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }

  // In [0, 1).
  double Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }

  double Range(double low, double high) {
    return low + (high - low) * Uniform();
  }

  // Roughly normal with unit deviation; four uniforms are plenty for grain.
  double Gaussian() {
    double sum = 0.0;
    for (int i = 0; i < 4; ++i) sum += Uniform();
    return (sum - 2.0) * std::sqrt(3.0);
  }

 private:
  uint64_t state_;
};

// Smooth value noise on a wrapping lattice, in [-1, 1], for the slow
// irregularities that keep folds and light from looking machine-made.
class ValueNoise {
 public:
  explicit ValueNoise(uint64_t seed) {
    Rng rng(seed);
    for (float& value : lattice_) {
      value = static_cast<float>(rng.Uniform() * 2.0 - 1.0);
    }
  }

  double At(double x, double y) const {
    const double fx = std::floor(x);
    const double fy = std::floor(y);
    const int ix = static_cast<int>(fx) & (kSize - 1);
    const int iy = static_cast<int>(fy) & (kSize - 1);
    const int jx = (ix + 1) & (kSize - 1);
    const int jy = (iy + 1) & (kSize - 1);
    const double tx = Fade(x - fx);
    const double ty = Fade(y - fy);
    const double top = Lerp(Cell(ix, iy), Cell(jx, iy), tx);
    const double bottom = Lerp(Cell(ix, jy), Cell(jx, jy), tx);
    return Lerp(top, bottom, ty);
  }

  // Sums octaves of halving weight; normalised back to about [-1, 1].
  double Fbm(double x, double y, int octaves) const {
    double sum = 0.0;
    double weight = 1.0;
    double total = 0.0;
    for (int i = 0; i < octaves; ++i) {
      // The offset keeps octaves from sharing the lattice origin, where they
      // would all agree and leave a visible knot.
      sum += weight * At(x + 17.3 * i, y - 9.1 * i);
      total += weight;
      weight *= 0.5;
      x *= 2.03;
      y *= 2.03;
    }
    return sum / total;
  }

 private:
  static constexpr int kSize = 256;

  static double Fade(double t) { return t * t * t * (t * (t * 6 - 15) + 10); }
  static double Lerp(double a, double b, double t) { return a + (b - a) * t; }
  double Cell(int x, int y) const { return lattice_[y * kSize + x]; }

  std::array<float, kSize * kSize> lattice_;
};

struct SurfaceDeleter {
  void operator()(cairo_surface_t* surface) const {
    cairo_surface_destroy(surface);
  }
};
struct ContextDeleter {
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using ContextPtr = std::unique_ptr<cairo_t, ContextDeleter>;

// A picture being painted: cairo draws the smooth light layers, and Finish()
// then shades every pixel over them.
class Canvas {
 public:
  Canvas(int width, int height)
      : width_(width),
        height_(height),
        surface_(
            cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height)) {}

  int width() const { return width_; }
  int height() const { return height_; }

  ContextPtr NewContext() { return ContextPtr(cairo_create(surface_.get())); }

  // Replaces each pixel by shade(u, v, colour), where u and v are measured in
  // picture heights so a painter frames the same scene at any size, then
  // adds film grain. The grain is added before the colour is rounded to eight
  // bits, so it also dithers away the banding that slow gradients would show.
  void Finish(const std::function<Colour(double, double, Colour)>& shade,
              double grain, uint64_t grain_seed) {
    cairo_surface_flush(surface_.get());
    unsigned char* data = cairo_image_surface_get_data(surface_.get());
    const int stride = cairo_image_surface_get_stride(surface_.get());
    Rng rng(grain_seed);
    for (int y = 0; y < height_; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
      for (int x = 0; x < width_; ++x) {
        const uint32_t pixel = row[x];
        const Colour base{((pixel >> 16) & 0xff) / 255.0,
                          ((pixel >> 8) & 0xff) / 255.0,
                          (pixel & 0xff) / 255.0};
        const double u = (x + 0.5) / height_;
        const double v = (y + 0.5) / height_;
        Colour c = shade(u, v, base);
        // Mostly luminance grain with a little colour in it, as on film.
        const double luma = grain * rng.Gaussian();
        const double chroma = grain * 0.35;
        c = c + Colour{luma + chroma * rng.Gaussian(), luma,
                       luma + chroma * rng.Gaussian()};
        row[x] = (ToByte(c.r) << 16) | (ToByte(c.g) << 8) | ToByte(c.b);
      }
    }
    cairo_surface_mark_dirty(surface_.get());
  }

  bool WriteJpeg(const std::filesystem::path& path, int quality) const {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = width_;
    info.image_height = height_;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    info.optimize_coding = TRUE;
    jpeg_start_compress(&info, TRUE);

    cairo_surface_flush(surface_.get());
    const unsigned char* data = cairo_image_surface_get_data(surface_.get());
    const int stride = cairo_image_surface_get_stride(surface_.get());
    std::vector<JSAMPLE> line(static_cast<size_t>(width_) * 3);
    while (info.next_scanline < info.image_height) {
      const auto* row =
          reinterpret_cast<const uint32_t*>(data + info.next_scanline * stride);
      for (int x = 0; x < width_; ++x) {
        line[x * 3 + 0] = static_cast<JSAMPLE>((row[x] >> 16) & 0xff);
        line[x * 3 + 1] = static_cast<JSAMPLE>((row[x] >> 8) & 0xff);
        line[x * 3 + 2] = static_cast<JSAMPLE>(row[x] & 0xff);
      }
      JSAMPROW rows[1] = {line.data()};
      jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return std::fclose(file) == 0;
  }

 private:
  static uint32_t ToByte(double value) {
    return static_cast<uint32_t>(
        std::clamp(std::lround(value * 255.0), 0L, 255L));
  }

  int width_;
  int height_;
  SurfacePtr surface_;
};

void SetSource(cairo_pattern_t* pattern, double offset, Colour c,
               double alpha = 1.0) {
  cairo_pattern_add_color_stop_rgba(pattern, offset, c.r, c.g, c.b, alpha);
}

void PaintLinear(cairo_t* cr, double x0, double y0, double x1, double y1,
                 const std::vector<std::pair<double, Colour>>& stops) {
  cairo_pattern_t* pattern = cairo_pattern_create_linear(x0, y0, x1, y1);
  for (const auto& [offset, colour] : stops) SetSource(pattern, offset, colour);
  cairo_set_source(cr, pattern);
  cairo_paint(cr);
  cairo_pattern_destroy(pattern);
}

// A soft pool of light that fades to nothing at radius.
void PaintGlow(cairo_t* cr, double x, double y, double radius, Colour c,
               double alpha) {
  cairo_pattern_t* pattern =
      cairo_pattern_create_radial(x, y, 0.0, x, y, radius);
  // Several stops along a smooth curve: a single linear ramp would leave a
  // visible cone at the centre and a hard ring at the edge.
  for (int i = 0; i <= 8; ++i) {
    const double t = i / 8.0;
    const double fall = 1.0 - Smoothstep(0.0, 1.0, t);
    SetSource(pattern, t, c, alpha * fall * fall);
  }
  cairo_set_operator(cr, CAIRO_OPERATOR_SCREEN);
  cairo_set_source(cr, pattern);
  cairo_paint(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  cairo_pattern_destroy(pattern);
}

// Darkens the corners a little, as a lens does; it also keeps the eye on the
// board in the middle of the screen.
double Vignette(double u, double v, double aspect, double strength) {
  const double dx = (u / aspect - 0.5) * 2.0;
  const double dy = (v - 0.5) * 2.0;
  const double d2 = dx * dx * 0.8 + dy * dy;
  return 1.0 - strength * Smoothstep(0.3, 2.0, d2);
}

struct Light {
  double x, y, z;
};

Light Normalised(Light l) {
  const double n = std::sqrt(l.x * l.x + l.y * l.y + l.z * l.z);
  return {l.x / n, l.y / n, l.z / n};
}

// ---------------------------------------------------------------------------
// Draped silk in pink and violet: long folds run diagonally across the
// picture, bending and drifting apart the way a cloth does when it is hung
// loosely from one corner.

struct SilkScene {
  double aspect;
  double angle;       // direction the folds run in, radians from horizontal
  double fold_count;  // folds per picture height, across them
  uint64_t seed;
};

void PaintSilk(Canvas& canvas, const SilkScene& scene) {
  const double w = canvas.width();
  const double h = canvas.height();
  {
    ContextPtr cr = canvas.NewContext();
    PaintLinear(cr.get(), 0, 0, w, h,
                {{0.0, {0.90, 0.76, 0.92}},
                 {0.5, {0.98, 0.80, 0.87}},
                 {1.0, {0.91, 0.76, 0.90}}});
    PaintGlow(cr.get(), w * 0.35, h * 0.25, h * 1.0, {1.0, 0.93, 0.95}, 0.55);
    PaintGlow(cr.get(), w * 0.9, h * 0.9, h * 0.7, {0.93, 0.86, 1.0}, 0.3);
  }

  const ValueNoise bend(scene.seed);
  const ValueNoise swell(scene.seed + 1);
  const double ca = std::cos(scene.angle);
  const double sa = std::sin(scene.angle);
  // Height of the cloth at (u, v), in picture heights.
  const auto height = [&](double u, double v) {
    const double along = u * ca + v * sa;
    const double across_flat = -u * sa + v * ca;
    // Folds wander as they run and spread where the cloth hangs freer.
    const double across = across_flat + 0.10 * std::sin(along * 2.2 + 0.7) +
                          0.09 * bend.Fbm(along * 0.9, across_flat * 0.9, 3);
    const double density = 1.0 + 0.3 * std::sin(along * 1.4 - 0.4);
    const double phase = kTau * scene.fold_count * across * density;
    // Broad rounded crests and narrow valleys, as silk falls; a fold also
    // swells and fades along its length.
    const double crest = 0.5 + 0.5 * std::sin(phase);
    const double profile = 1.0 - (1.0 - crest) * (1.0 - crest);
    const double depth = 0.6 + 0.4 * swell.Fbm(along * 1.1, across * 0.6, 2);
    // A slow second set of folds across the first, so the cloth is draped
    // rather than pleated.
    const double cross =
        0.5 + 0.5 * std::sin(kTau * (0.55 * along - 0.2 * across) + 1.3);
    return 0.028 / scene.fold_count * 3.0 * profile * depth + 0.018 * cross;
  };

  const Light light = Normalised({-0.5, -0.65, 0.6});
  const Light half = Normalised({light.x, light.y, light.z + 1.0});
  const Colour shadow{0.64, 0.52, 0.84};
  const Colour sheen{1.0, 0.97, 0.99};
  const double eps = 1.0 / h;
  const double relief = 4.0;  // steepens the folds for shading only

  canvas.Finish(
      [&](double u, double v, Colour base) {
        const double h0 = height(u, v);
        const double du = (height(u + eps, v) - h0) / eps * relief;
        const double dv = (height(u, v + eps) - h0) / eps * relief;
        const double inv = 1.0 / std::sqrt(du * du + dv * dv + 1.0);
        const double nx = -du * inv, ny = -dv * inv, nz = inv;
        const double diffuse =
            std::max(0.0, nx * light.x + ny * light.y + nz * light.z);
        const double spec = std::pow(
            std::max(0.0, nx * half.x + ny * half.y + nz * half.z), 26.0);
        // Light bouncing inside a fold keeps its valley from going dark.
        const double shade = 0.60 + 0.45 * diffuse;
        Colour c = base * shade;
        c = Mix(c, shadow * (0.75 + 0.3 * shade),
                Smoothstep(0.95, 0.55, shade) * 0.55);
        c = Screen(c, sheen * (0.55 * spec));
        return c * Vignette(u, v, scene.aspect, 0.10);
      },
      // A small picture is shown stretched, grain and all, so it gets less;
      // what is left still dithers its gradients.
      0.012 * std::min(1.0, h / 1080.0), scene.seed + 2);
}

// ---------------------------------------------------------------------------
// Sheer curtains in sky blue and mint with bright daylight behind them. Where
// the cloth turns away from the eye the light crosses more of it, so the
// fold edges are coloured and the flat faces glow; where the two panels
// overlap, on the left, the cloth is twice as deep in colour.

// One sheer panel hanging from a rod above the picture.
struct SheerPanel {
  double centre;  // where its folds are gathered, in picture heights
  double folds;   // folds per picture height at the rod
  double depth;   // how deep the folds are at the rod
  uint64_t seed;
};

class SheerCloth {
 public:
  SheerCloth(const SheerPanel& panel, double eps)
      : panel_(panel), eps_(eps), warp_(panel.seed) {}

  // Light behind the panel seen through it at (u, v), lit from the front by
  // `light` and coloured `tint`.
  Colour Through(double u, double v, Colour behind, Colour tint,
                 const Light& light) const {
    const double p = Phase(u, v);
    const double dp = (Phase(u + eps_, v) - p) / eps_;
    // The folds deepen downwards as the cloth hangs looser.
    const double slope = panel_.depth * (1.0 + 0.7 * v) * std::cos(p) * dp;
    const double nz = 1.0 / std::sqrt(1.0 + slope * slope);
    const double nx = -slope * nz;
    const double diffuse = std::max(0.0, nx * light.x + nz * light.z);
    // Light crossing the cloth at a slant passes through more of it.
    const double through = std::exp(-0.30 / std::max(nz, 0.15));
    const Colour lit = Mix(tint, behind, 0.45) * (0.80 + 0.35 * diffuse);
    return behind * through + lit * (1.0 - through);
  }

 private:
  // Across-the-folds phase. Folds gather towards the rod and fan out towards
  // the hem, and no two are quite the same width.
  double Phase(double u, double v) const {
    const double spread = 0.7 + 0.5 * v;
    const double x = (u - panel_.centre) / spread;
    return kTau * (x * panel_.folds + 0.18 * std::sin(x * 2.7 + 0.5)) +
           1.6 * warp_.Fbm(x * 1.3, v * 0.4, 3) + 0.4 * std::sin(v * 2.1 + u);
  }

  SheerPanel panel_;
  double eps_;
  ValueNoise warp_;
};

void PaintCurtain(Canvas& canvas, uint64_t seed) {
  const double w = canvas.width();
  const double h = canvas.height();
  const double aspect = w / h;
  {
    ContextPtr cr = canvas.NewContext();
    PaintLinear(cr.get(), 0, 0, 0, h,
                {{0.0, {0.80, 0.90, 0.98}},
                 {0.55, {0.84, 0.94, 0.96}},
                 {1.0, {0.76, 0.91, 0.86}}});
    // The window: daylight strongest upper right, falling off into the room.
    PaintGlow(cr.get(), w * 0.70, h * 0.12, h * 1.2, {1.0, 1.0, 0.97}, 0.85);
    PaintGlow(cr.get(), w * 0.15, h * 0.95, h * 0.8, {0.80, 0.98, 0.90}, 0.3);
  }

  const double eps = 1.0 / h;
  const SheerCloth back(
      {.centre = aspect * 0.55, .folds = 3.4, .depth = 0.030, .seed = seed},
      eps);
  const SheerCloth front(
      {.centre = aspect * 0.1, .folds = 4.6, .depth = 0.022, .seed = seed + 1},
      eps);
  const ValueNoise threads(seed + 2);
  const ValueNoise hem(seed + 3);
  const Colour fabric{0.46, 0.76, 0.90};
  const Colour fabric_mint{0.48, 0.86, 0.74};
  const Light light = Normalised({0.45, -0.3, 0.8});

  canvas.Finish(
      [&](double u, double v, Colour window) {
        const Colour tint = Mix(fabric, fabric_mint, Smoothstep(0.1, 1.0, v));
        Colour c = back.Through(u, v, window, tint, light);
        // The front panel is drawn aside to the left; its edge sways.
        const double edge =
            aspect * 0.30 + 0.12 * v + 0.03 * hem.Fbm(v * 2.0, 0.5, 2);
        const double cover = Smoothstep(edge + 0.006, edge - 0.006, u);
        c = Mix(c, front.Through(u, v, c, tint, light), cover);
        // Threads run down the cloth: a faint vertical grain of uneven yarn.
        const double yarn = 0.010 * threads.Fbm(u * 260.0, v * 2.5, 2);
        return c * ((1.0 + yarn) * Vignette(u, v, aspect, 0.07));
      },
      0.011, seed + 4);
}

// ---------------------------------------------------------------------------
// Peach and cream light seen far out of focus: round bokeh discs drift along
// a diagonal band of warm light.

void PaintBokeh(Canvas& canvas, uint64_t seed) {
  const double w = canvas.width();
  const double h = canvas.height();
  const double aspect = w / h;
  Rng rng(seed);
  {
    ContextPtr cr = canvas.NewContext();
    cairo_t* c = cr.get();
    PaintLinear(c, 0, h, w, 0,
                {{0.0, {0.95, 0.70, 0.60}},
                 {0.45, {0.98, 0.83, 0.72}},
                 {1.0, {0.99, 0.91, 0.80}}});
    PaintGlow(c, w * 0.60, h * 0.40, h * 0.95, {1.0, 0.96, 0.86}, 0.55);
    PaintGlow(c, w * 0.92, h * 0.08, h * 0.5, {1.0, 0.98, 0.92}, 0.35);

    const std::array<Colour, 4> tints{{{1.0, 0.97, 0.88},
                                       {1.0, 0.88, 0.70},
                                       {1.0, 0.84, 0.80},
                                       {1.0, 1.0, 0.96}}};
    cairo_set_operator(c, CAIRO_OPERATOR_SCREEN);
    constexpr int kDiscs = 85;
    for (int i = 0; i < kDiscs; ++i) {
      // Along a band from the lower left to the upper right, spread most
      // near its middle line.
      const double along = rng.Uniform();
      const double across = (rng.Gaussian() * 0.22) * h;
      const double x = w * (-0.05 + 1.1 * along) + across * 0.45;
      const double y = h * (0.95 - 0.75 * along) + across;
      // Many small discs, a few large ones; the large ones are further out
      // of focus, so fainter and softer.
      const double size = std::pow(rng.Uniform(), 2.2);
      const double radius = h * (0.025 + 0.13 * size);
      const double alpha = rng.Range(0.12, 0.34) * (1.0 - 0.6 * size);
      const double softness = 0.04 + 0.30 * size + rng.Range(0.0, 0.08);
      const Colour tint = tints[rng.Next() % tints.size()];

      cairo_pattern_t* disc =
          cairo_pattern_create_radial(x, y, 0.0, x, y, radius);
      // A bokeh disc is flat with a slightly brighter rim, and its edge is
      // only as soft as the disc is out of focus.
      SetSource(disc, 0.0, tint, alpha * 0.78);
      SetSource(disc, 0.6, tint, alpha * 0.85);
      SetSource(disc, 1.0 - softness, tint, alpha * 1.05);
      SetSource(disc, 1.0 - softness * 0.5, tint, alpha * 0.6);
      SetSource(disc, 1.0, tint, 0.0);
      cairo_set_source(c, disc);
      cairo_arc(c, x, y, radius, 0, kTau);
      cairo_fill(c);
      cairo_pattern_destroy(disc);
    }
  }

  const ValueNoise haze(seed + 1);
  canvas.Finish(
      [&](double u, double v, Colour base) {
        // Out-of-focus shapes far behind the discs.
        const double blur = 0.035 * haze.Fbm(u * 1.6, v * 1.6, 3);
        return base * ((1.0 + blur) * Vignette(u, v, aspect, 0.08));
      },
      0.012, seed + 2);
}

// ---------------------------------------------------------------------------
// Lavender running into rose across a loosely laid satin cloth, close enough
// to see its weave.

void PaintSatin(Canvas& canvas, uint64_t seed) {
  const double w = canvas.width();
  const double h = canvas.height();
  const double aspect = w / h;
  {
    ContextPtr cr = canvas.NewContext();
    PaintLinear(cr.get(), 0, 0, w, h,
                {{0.0, {0.82, 0.79, 0.96}},
                 {0.5, {0.90, 0.80, 0.93}},
                 {1.0, {0.98, 0.80, 0.86}}});
    PaintGlow(cr.get(), w * 0.45, h * 0.25, h * 1.0, {1.0, 0.96, 0.99}, 0.45);
  }

  const ValueNoise warp(seed);
  const ValueNoise yarn(seed + 1);
  const auto height = [&](double u, double v) {
    const double wobble = warp.Fbm(u * 0.9, v * 0.9, 3);
    // A few broad billows of a sheet laid down loosely, not folded.
    return 0.026 * std::sin(kTau * (0.62 * u + 0.38 * v) + 1.4 * wobble) +
           0.012 * std::sin(kTau * (0.22 * u - 0.80 * v) + 1.2 * wobble + 1.0);
  };
  const Light light = Normalised({-0.3, -0.6, 0.75});
  const Light half = Normalised({light.x, light.y, light.z + 1.0});
  const Colour shadow{0.70, 0.62, 0.92};
  const double eps = 1.0 / h;

  canvas.Finish(
      [&](double u, double v, Colour base) {
        const double h0 = height(u, v);
        const double du = (height(u + eps, v) - h0) / eps * 3.5;
        const double dv = (height(u, v + eps) - h0) / eps * 3.5;
        const double inv = 1.0 / std::sqrt(du * du + dv * dv + 1.0);
        const double diffuse = (-du * light.x - dv * light.y + light.z) * inv;
        const double spec = std::pow(
            std::max(0.0, (-du * half.x - dv * half.y + half.z) * inv), 30.0);
        // Warp and weft: fine threads in two directions whose thickness
        // wanders, which is what makes cloth read as cloth up close.
        const double px = u * h;
        const double py = v * h;
        const double warp_thread = std::sin(kTau * px / 5.0) *
                                   (0.5 + 0.5 * yarn.At(px / 40.0, py / 3.0));
        const double weft_thread = std::sin(kTau * py / 5.0) *
                                   (0.5 + 0.5 * yarn.At(px / 3.0, py / 40.0));
        const double weave = 0.008 * (warp_thread + weft_thread) +
                             0.010 * yarn.Fbm(px / 2.5, py / 70.0, 2);
        const double shade = 0.74 + 0.30 * diffuse;
        Colour c = base * shade;
        // Satin shadows stay coloured: they lean to lavender, not grey.
        c = Mix(c, shadow * (0.8 + 0.25 * shade),
                Smoothstep(1.0, 0.8, shade) * 0.5);
        c = Screen(c * (1.0 + weave), Colour{1.0, 0.97, 1.0} * (0.32 * spec));
        return c * Vignette(u, v, aspect, 0.09);
      },
      0.010, seed + 2);
}

bool Write(const Canvas& canvas, const std::filesystem::path& path) {
  if (!canvas.WriteJpeg(path, 88)) {
    std::fprintf(stderr, "make_backgrounds: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_backgrounds OUT_DIR\n");
    return 2;
  }
  const std::filesystem::path out = argv[1];
  std::error_code error;
  std::filesystem::create_directories(out, error);
  if (error) {
    std::fprintf(stderr, "make_backgrounds: cannot create %s: %s\n",
                 out.c_str(), error.message().c_str());
    return 1;
  }

  bool ok = true;
  {
    Canvas canvas(1920, 1080);
    PaintSilk(canvas, {.aspect = 1920.0 / 1080.0,
                       .angle = 0.55,
                       .fold_count = 3.0,
                       .seed = 101});
    ok = Write(canvas, out / "kabe0.jpg") && ok;
  }
  {
    Canvas canvas(1920, 1080);
    PaintCurtain(canvas, 202);
    ok = Write(canvas, out / "kabe1.jpg") && ok;
  }
  {
    Canvas canvas(1920, 1080);
    PaintBokeh(canvas, 303);
    ok = Write(canvas, out / "kabe2.jpg") && ok;
  }
  {
    Canvas canvas(1920, 1080);
    PaintSatin(canvas, 404);
    ok = Write(canvas, out / "kabe3.jpg") && ok;
  }
  {
    Canvas canvas(640, 480);
    PaintSilk(canvas, {.aspect = 640.0 / 480.0,
                       .angle = 0.8,
                       .fold_count = 2.6,
                       .seed = 505});
    ok = Write(canvas, out / "design.jpg") && ok;
  }
  return ok ? 0 : 1;
}
