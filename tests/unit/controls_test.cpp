#include "platform/controls.h"

#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/utf.h"
#include "platform/cairo_ref.h"
#include "tests/support/font_forms.h"

namespace mozaru::platform {
namespace {

// A control that writes its name into a log when it paints.
class Logged : public Control {
 public:
  Logged(Rect bounds, bool opaque, char name, std::string& log)
      : Control(bounds), opaque_(opaque), name_(name), log_(log) {}
  void Paint(cairo_t*) const override { log_ += name_; }
  bool Opaque() const override { return opaque_; }

 private:
  bool opaque_;
  char name_;
  std::string& log_;
};

// A damaged area that lies wholly in an opaque control is painted from that
// control up; anything else still paints every control it touches.
TEST(ControlListTest, PaintsFromTheTopmostOpaqueControlHoldingTheClip) {
  std::string log;
  Logged background({0, 0, 100, 100}, true, 'b', log);
  Logged frame({10, 10, 50, 50}, true, 'f', log);
  Logged tile({20, 20, 10, 10}, true, 't', log);
  Logged label({20, 70, 30, 10}, false, 'l', log);
  Logged hidden({0, 0, 100, 100}, true, 'h', log);
  hidden.set_visible(false);
  ControlList controls;
  for (Control* control :
       {static_cast<Control*>(&background), static_cast<Control*>(&frame),
        static_cast<Control*>(&tile), static_cast<Control*>(&label),
        static_cast<Control*>(&hidden)}) {
    controls.Add(control);
  }
  auto surface = CreateImageSurface(CAIRO_FORMAT_RGB24, 100, 100).value();
  const Context cr_owner = CreateContext(surface.get()).value();
  cairo_t* cr = cr_owner.get();

  struct Case {
    Rect clip;
    const char* painted;
  };
  const Case cases[] = {
      {{20, 20, 10, 10}, "t"},   // the tile exactly
      {{22, 22, 3, 3}, "t"},     // inside the tile
      {{15, 15, 30, 10}, "ft"},  // inside the frame, over the tile
      {{15, 15, 10, 10}, "ft"},  // in the frame, partly over the tile
      {{5, 15, 10, 10}, "bf"},   // sticks out of the frame
      {{20, 70, 10, 5}, "bl"},   // a transparent label shows what is below
      {{90, 90, 20, 20}, "b"},   // partly off the screen
      {{200, 200, 5, 5}, ""},    // wholly off: nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.clip.left) + "," +
                 std::to_string(c.clip.top));
    log.clear();
    controls.Paint(cr, c.clip);
    EXPECT_EQ(log, c.painted);
  }
  log.clear();
  controls.Paint(cr);
  EXPECT_EQ(log, "bftl");
}

// What a label painted before lines were kept as masks: its glyphs drawn
// straight onto the target (which the caller clips to the box).
void PaintGlyphs(cairo_t* cr, const Rect& box, const Font& font,
                 const std::string& text, Align align, Rgb colour) {
  PangoContext* context =
      pango_font_map_create_context(pango_cairo_font_map_get_default());
  const Layout layout = Layout::Adopt(pango_layout_new(context));
  g_object_unref(context);
  SetFont(layout.get(), font);
  pango_layout_set_text(layout.get(), text.data(),
                        static_cast<int>(text.size()));
  PangoRectangle logical;
  pango_layout_get_pixel_extents(layout.get(), nullptr, &logical);
  int x = box.left;
  if (align == Align::kCenter) x += (box.width - logical.width) / 2;
  if (align == Align::kRight) x += box.width - logical.width;
  cairo_save(cr);
  cairo_set_source_rgb(cr, colour.red / 255.0, colour.green / 255.0,
                       colour.blue / 255.0);
  cairo_move_to(cr, x - logical.x, box.top - logical.y);
  pango_cairo_show_layout(cr, layout.get());
  cairo_restore(cr);
}

// A surface cairo refuses leaves its control without pixels: drawing on it
// is skipped, it paints nothing and claims no opacity, so that what lies
// below shows rather than whatever was in the memory; the background's
// plain fill stands in for a picture it could not keep.
TEST(ControlsTest, RefusedSurfacesAreSkipped) {
  auto target = CreateImageSurface(CAIRO_FORMAT_RGB24, 8, 8).value();
  const Context cr_owner = CreateContext(target.get()).value();
  cairo_t* cr = cr_owner.get();
  cairo_set_source_rgb(cr, 0, 0, 1);
  cairo_paint(cr);
  const auto corner = [&] {
    cairo_surface_flush(target.get());
    return *reinterpret_cast<const uint32_t*>(
               cairo_image_surface_get_data(target.get())) &
           0xffffff;
  };

  // Wider than cairo makes any surface.
  StripCanvas strip({0, 0, 40000, 8}, std::make_shared<VerticalText>(Font{
                                          kGothicFamilies, 8, false, false}));
  strip.set_brush(kWhite);
  strip.FillAll();
  strip.TextOut(8, 0, u"漢字");
  EXPECT_FALSE(strip.Opaque());
  strip.Paint(cr);
  EXPECT_EQ(corner(), 0x0000ffu);

  BackgroundControl background({0, 0, 40000, 8});
  const Status scaled = background.set_picture(
      CreateImageSurface(CAIRO_FORMAT_RGB24, 2, 2).value());
  EXPECT_FALSE(scaled);
  EXPECT_NE(scaled.message().find("40000x8"), std::string::npos)
      << scaled.message();
  EXPECT_FALSE(background.CanPaint({{0, 0, 8, 8}}));
  background.Paint(cr);
  EXPECT_EQ(corner(), 0x0000ffu);
  background.set_plain({255, 0, 0});
  EXPECT_TRUE(background.Opaque());
  EXPECT_TRUE(background.CanPaint({{0, 0, 8, 8}}));
  background.Paint(cr);
  EXPECT_EQ(corner(), 0xff0000u);

  // A band whose stride is shorter than its rows is refused, not shown.
  BackgroundControl banded({0, 0, 8, 8});
  banded.KeepOnly({});
  unsigned char rows[4 * 8 * 2] = {};
  const Status shown = banded.ShowBand(rows, 4, 0, 2);
  EXPECT_FALSE(shown);
  EXPECT_FALSE(banded.CanPaint({{0, 0, 8, 2}}));
}

// A label draws the same pixels through its mask as its glyphs drawn
// straight, also where they cross the box (cairo sets such a glyph's pixels
// near the clip differently) and when the box moves; drawn scaled, it
// draws the glyphs themselves.
TEST(LabelControlTest, MaskDrawsTheGlyphsPixelForPixel) {
  struct Case {
    Font font;
    const char* text;
    Rect box;
    Align align;
    std::optional<Rgb> fill;  // none: over the picture behind
    Rgb colour;
  };
  constexpr Rgb kRed{255, 0, 0};
  constexpr Rgb kAqua{0, 255, 255};
  constexpr Rgb kYellow{255, 255, 0};
  constexpr Rgb kBehind{180, 120, 200};
  const Case cases[] = {
      // Tile captions larger than their tiles, as at 1920x1080 and 4K.
      {{kPMinchoFamilies, 94, true, false},
       "生",
       {7, 9, 88, 88},
       Align::kCenter,
       kLime,
       kBlack},
      {{kPMinchoFamilies, 94, true, false},
       "五",
       {7, 9, 88, 88},
       Align::kCenter,
       kRed,
       kBlack},
      {{kPMinchoFamilies, 188, true, false},
       "臓",
       {5, 3, 180, 180},
       Align::kCenter,
       kAqua,
       kBlack},
      // The count: bold italic digits whose ink leans into each other.
      {{kPGothicFamilies, 70, true, true},
       "47 ",
       {3, 4, 160, 90},
       Align::kRight,
       std::nullopt,
       kWhite},
      {{kPGothicFamilies, 35, true, true},
       "0 ",
       {2, 2, 80, 45},
       Align::kRight,
       kBlack,
       kWhite},
      {{kGothicFamilies, 20, false, false},
       "ab漢",
       {1, 1, 60, 30},
       Align::kLeft,
       kYellow,
       kBlack},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    LabelControl label(c.box, c.font, c.align);
    label.set_caption(c.text);
    label.set_colour(c.fill);
    label.set_text_colour(c.colour);
    // On whole pixels (moved between paints), and drawn scaled: into a
    // small preview, at two device pixels a pixel, half a pixel off.
    struct Placing {
      const char* name;
      Point shift;
      double scale;
      double device_scale;
      double offset;
    };
    for (const Placing& placing : {Placing{"whole pixels", {0, 0}, 1, 1, 0},
                                   Placing{"moved", {13, 29}, 1, 1, 0},
                                   Placing{"preview", {0, 0}, 0.5, 1, 0},
                                   Placing{"device", {0, 0}, 1, 2, 0},
                                   Placing{"half pixel", {0, 0}, 1, 1, 0.5}}) {
      SCOPED_TRACE(placing.name);
      const Rect box{c.box.left + placing.shift.left,
                     c.box.top + placing.shift.top, c.box.width, c.box.height};
      label.set_bounds(box);
      const int width = 2 * (box.right() + 10);
      const int height = 2 * (box.bottom() + 10);
      const auto context = [&](const Surface& s) {
        cairo_surface_set_device_scale(s.get(), placing.device_scale,
                                       placing.device_scale);
        const Context cr_owner = CreateContext(s.get()).value();
        cairo_t* cr = cr_owner.get();
        cairo_translate(cr, placing.offset, 0);
        cairo_scale(cr, placing.scale, placing.scale);
        return cr;
      };
      auto expected =
          CreateImageSurface(CAIRO_FORMAT_RGB24, width, height).value();
      auto actual =
          CreateImageSurface(CAIRO_FORMAT_RGB24, width, height).value();
      for (const auto& surface : {expected, actual}) {
        const Context cr_owner = CreateContext(surface.get()).value();
        cairo_t* cr = cr_owner.get();
        cairo_set_source_rgb(cr, kBehind.red / 255.0, kBehind.green / 255.0,
                             kBehind.blue / 255.0);
        cairo_paint(cr);
      }
      {
        auto cr = context(expected);
        cairo_rectangle(cr, box.left, box.top, box.width, box.height);
        cairo_clip(cr);
        if (c.fill) {
          cairo_set_source_rgb(cr, c.fill->red / 255.0, c.fill->green / 255.0,
                               c.fill->blue / 255.0);
          cairo_rectangle(cr, box.left, box.top, box.width, box.height);
          cairo_fill(cr);
        }
        PaintGlyphs(cr, box, c.font, c.text, c.align, c.colour);
      }
      label.Paint(context(actual));
      cairo_surface_flush(expected.get());
      cairo_surface_flush(actual.get());
      int differing = 0;
      for (int y = 0; y < height; ++y) {
        const uint32_t* e = reinterpret_cast<const uint32_t*>(
            cairo_image_surface_get_data(expected.get()) +
            y * cairo_image_surface_get_stride(expected.get()));
        const uint32_t* a = reinterpret_cast<const uint32_t*>(
            cairo_image_surface_get_data(actual.get()) +
            y * cairo_image_surface_get_stride(actual.get()));
        for (int x = 0; x < width; ++x) {
          differing += (e[x] & 0xffffff) != (a[x] & 0xffffff);
        }
      }
      EXPECT_EQ(differing, 0);
    }
  }
}

// Characters kept as masks come out as DrawVerticalText sets them, the
// first time and again: upright, small kana, marks at the top right, signs
// on their side, and cells cut by the edges of the surface.
TEST(VerticalTextTest, KeptCharactersMatchTheTextSetAnew) {
  const std::u16string text =
      u"きょうは、ふじさん。ゃっ「ＡＢ」ーabc漢字きょう、ふじ〝ゕ〟（“ゖ”）ｱ：";
  for (const int size : {13, 20, 27}) {
    SCOPED_TRACE(size);
    const Font font{kGothicFamilies, size, true, false};
    VerticalText kept(font);
    const int width = 3 * size;
    // The last cells stand past the bottom, one of them cut across.
    const int height = size * 20 + size / 2;
    const auto paint = [&](const auto& draw) {
      auto surface =
          CreateImageSurface(CAIRO_FORMAT_RGB24, width, height).value();
      const Context cr_owner = CreateContext(surface.get()).value();
      cairo_t* cr = cr_owner.get();
      cairo_set_source_rgb(cr, 0.9, 0.5, 0.2);
      cairo_paint(cr);
      draw(cr);
      cairo_surface_flush(surface.get());
      return std::vector<unsigned char>(
          cairo_image_surface_get_data(surface.get()),
          cairo_image_surface_get_data(surface.get()) +
              cairo_image_surface_get_stride(surface.get()) * height);
    };
    const Rgb colour{20, 40, 200};
    // Inside the surface, and cut by its left and top edges.
    for (const Point at :
         {Point{2 * size + 1, 3}, Point{size / 2, -size / 2}}) {
      const auto expected = paint([&](cairo_t* cr) {
        test::DrawVerticalText(cr, at.left, at.top, text, font, colour);
      });
      for (int pass = 0; pass < 2; ++pass) {
        const auto actual = paint([&](cairo_t* cr) {
          EXPECT_TRUE(kept.Draw(cr, at.left, at.top, text, colour));
        });
        EXPECT_TRUE(actual == expected)
            << "at " << at.left << "," << at.top << ", pass " << pass;
      }
    }
  }
}

// Large enough for every vertical form to tell itself from its horizontal
// form, small kana included: each mark, set anew and then through its mask,
// stands where the font's vertical shaping puts it, and plainly not where
// its horizontal form would wherever the two differ.
TEST(VerticalTextTest, MarksTakeTheFontsVerticalForms) {
  const std::u16string marks = u"ゕゖ〝〟“”ー（）「」、。ゃっ";
  const Font font{kGothicFamilies, 64, false, false};
  const int size = font.pixel_size;
  const Rgb background{250, 240, 200};
  VerticalText kept(font);
  for (int pass = 0; pass < 3; ++pass) {
    SCOPED_TRACE(pass);
    auto surface = CreateImageSurface(CAIRO_FORMAT_RGB24, 3 * size,
                                      size * static_cast<int>(marks.size()))
                       .value();
    const Context cr_owner = CreateContext(surface.get()).value();
    cairo_t* cr = cr_owner.get();
    cairo_set_source_rgb(cr, background.red / 255.0, background.green / 255.0,
                         background.blue / 255.0);
    cairo_paint(cr);
    ASSERT_TRUE(kept.Draw(cr, 2 * size, 0, marks, {0, 0, 0}));
    for (size_t k = 0; k < marks.size(); ++k) {
      const std::string mark = Utf16ToUtf8(marks.substr(k, 1));
      SCOPED_TRACE(mark);
      const test::InkBox shown = test::InkIn(
          surface, {size, static_cast<int>(k) * size, size, size}, background);
      const test::InkBox vertical =
          test::FontInk(font, mark, test::Direction::kTopToBottom);
      const test::InkBox horizontal =
          test::FontInk(font, mark, test::Direction::kLeftToRight);
      EXPECT_LE(shown.Distance(vertical), 1.5)
          << "shown " << shown << ", vertical form " << vertical;
      if (vertical.Distance(horizontal) > 3.5) {
        EXPECT_GT(shown.Distance(horizontal), 1.5)
            << "shown " << shown << ", horizontal form " << horizontal;
      }
    }
  }
}

}  // namespace
}  // namespace mozaru::platform
