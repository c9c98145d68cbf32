/*
 * Paints the rectangles, pictures and texts of a form with cairo and finds the control under a
 * point. ControlList walks its controls from back to front and uses Opaque to skip what would be
 * painted over, so a control that wrongly claims to be opaque leaves stale pixels. It holds plain
 * pointers, and the controls must outlive it. Costly work is done once and kept: scaled pictures,
 * laid out lines, strip surfaces and the background's areas. Except for the strip's own drawing
 * calls, coordinates are the form's.
 */
#include "platform/controls.h"

#include <cstring>

#include "base/utf.h"
#include "platform/pixels.h"

namespace mozaru::platform {
namespace {

void FillBox(cairo_t* cr, const Rect& box, Rgb colour) {
  SetColour(cr, colour);
  cairo_rectangle(cr, box.left, box.top, box.width, box.height);
  cairo_fill(cr);
}

// An RGB24 surface at least as large as the control covers it.
bool Covers(cairo_surface_t* surface, const Rect& box) {
  // RGB24 has no alpha, so its pixels are opaque; an ARGB32 picture of the right size does not
  // count as covering.
  return surface &&
         cairo_image_surface_get_format(surface) == CAIRO_FORMAT_RGB24 &&
         cairo_image_surface_get_width(surface) >= box.width &&
         cairo_image_surface_get_height(surface) >= box.height;
}

// Paints `pixels` with their top left corner at the area's, clipped to it.
void PaintIn(cairo_t* cr, cairo_surface_t* pixels, const Rect& area) {
  // The save and restore keep this clip and source from reaching the controls painted next.
  cairo_save(cr);
  cairo_rectangle(cr, area.left, area.top, area.width, area.height);
  cairo_clip(cr);
  cairo_set_source_surface(cr, pixels, area.left, area.top);
  cairo_paint(cr);
  cairo_restore(cr);
}

}  // namespace

bool Intersects(const Rect& a, const Rect& b) {
  // Right and bottom edges are exclusive: boxes spanning 0 to 10 and 10 to 20 only touch, and 10 <
  // 10 fails.
  return a.left < b.right() && b.left < a.right() && a.top < b.bottom() &&
         b.top < a.bottom();
}

Status PictureControl::set_picture(const Surface& picture) {
  const Rect& box = bounds();
  // Dropped first, so the old picture is not held while the copy is made, and none remains if a
  // step below fails.
  picture_.reset();
  // A picture of the right size is shared, not copied, so later drawing on that surface shows here
  // too.
  if (!picture ||
      (cairo_image_surface_get_width(picture.get()) == box.width &&
       cairo_image_surface_get_height(picture.get()) == box.height)) {
    picture_ = picture;
    return {};
  }
  MOZARU_TRY_ASSIGN(Surface scaled, CreateImageSurface(CAIRO_FORMAT_RGB24,
                                                       box.width, box.height));
  MOZARU_TRY_ASSIGN(const Context context, CreateContext(scaled.get()));
  cairo_t* cr = context.get();
  // The scale must be set before the source, because cairo fixes a source to the transformation in
  // force when it is set. A picture 100 wide in a control 200 wide gives a factor of 2.
  cairo_scale(cr,
              static_cast<double>(box.width) /
                  cairo_image_surface_get_width(picture.get()),
              static_cast<double>(box.height) /
                  cairo_image_surface_get_height(picture.get()));
  cairo_set_source_surface(cr, picture.get(), 0, 0);
  cairo_pattern_t* pattern = cairo_get_source(cr);
  cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
  // Repeats the border pixels outward; otherwise the filter would blend the edges with the
  // transparent surroundings.
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
  cairo_paint(cr);
  picture_ = std::move(scaled);
  return {};
}

bool PictureControl::Opaque() const {
  // A picture decides alone, since Paint does not put the plain colour behind it.
  return picture_ ? Covers(picture_.get(), bounds()) : plain_.has_value();
}

void PictureControl::Paint(cairo_t* cr) const {
  if (picture_) {
    PaintIn(cr, picture_.get(), bounds());
  } else if (plain_) {
    FillBox(cr, bounds(), *plain_);
  }
}

void BackgroundControl::KeepWhole() {
  kept_only_ = false;
  kept_.clear();
  EndBand();
}

void BackgroundControl::KeepOnly(const std::vector<Rect>& areas) {
  // The returned handle is discarded, which gives up this control's hold on the whole picture.
  TakePicture();
  kept_only_ = true;
  kept_.clear();
  for (const Rect& area : areas) {
    // Clipping to the control keeps the column offsets in ShowBand from going negative.
    const Rect inside = area.Intersect(bounds());
    if (inside.Empty()) continue;
    // An area without the memory to keep it is not kept: the form cannot
    // paint it from what is kept and has the picture read again.
    Result<Surface> pixels = CreateSurface(inside.width, inside.height);
    if (pixels) kept_.push_back({inside, std::move(*pixels)});
  }
}

Status BackgroundControl::ShowBand(unsigned char* data, ptrdiff_t stride,
                                   int top, int rows) {
  const Rect& box = bounds();
  band_.reset();
  MOZARU_TRY_ASSIGN(
      band_, CreateImageSurface(data, CAIRO_FORMAT_RGB24, box.width, rows,
                                static_cast<int>(stride)));
  band_top_ = top;
  // top counts from the control's first row, while kept areas are in form coordinates, so the band
  // is moved to the form before they are intersected.
  const Rect band{box.left, box.top + top, box.width, rows};
  for (Kept& kept : kept_) {
    const Rect part = kept.area.Intersect(band);
    if (part.Empty()) continue;
    // Cairo requires a flush before its pixels are touched directly, and mark_dirty afterwards so
    // that it does not use stale copies.
    cairo_surface_flush(kept.pixels.get());
    unsigned char* to = cairo_image_surface_get_data(kept.pixels.get());
    const ptrdiff_t to_stride =
        cairo_image_surface_get_stride(kept.pixels.get());
    for (int y = part.top; y < part.bottom(); ++y) {
      // Pixels take 4 bytes. With the control at 0,0, a band from row 40 and a kept area at left
      // 100, top 50, form row 50 is read from band row 10 at byte 400 and written to the start of
      // the area's row 0.
      std::memcpy(to + (y - kept.area.top) * to_stride +
                      ptrdiff_t{4} * (part.left - kept.area.left),
                  data + (y - band.top) * stride +
                      ptrdiff_t{4} * (part.left - box.left),
                  size_t{4} * static_cast<size_t>(part.width));
    }
    cairo_surface_mark_dirty(kept.pixels.get());
  }
  return {};
}

void BackgroundControl::EndBand() {
  if (!band_) return;
  // Finishing cuts the surface off from the caller's memory even if cairo still holds a reference
  // to it, so that memory can be reused afterwards.
  cairo_surface_finish(band_.get());
  band_.reset();
}

bool BackgroundControl::CanPaint(const std::vector<Rect>& parts) const {
  if (!kept_only_) return Fills();
  std::vector<Rect> left = parts;
  if (band_) {
    const Rect& box = bounds();
    left = Subtract(left, {box.left, box.top + band_top_, box.width,
                           cairo_image_surface_get_height(band_.get())});
  }
  for (const Kept& kept : kept_) left = Subtract(left, kept.area);
  return left.empty();
}

bool BackgroundControl::Opaque() const {
  // In the kept mode this holds whatever pixels are there, so it does not tell whether the control
  // can be painted; CanPaint looks at that.
  return kept_only_ || PictureControl::Opaque();
}

void BackgroundControl::Paint(cairo_t* cr) const {
  if (!kept_only_) {
    PictureControl::Paint(cr);
    return;
  }
  const Rect& box = bounds();
  if (band_) {
    PaintIn(cr, band_.get(),
            {box.left, box.top + band_top_, box.width,
             cairo_image_surface_get_height(band_.get())});
    return;
  }
  double x1 = 0;
  double y1 = 0;
  double x2 = 0;
  double y2 = 0;
  cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
  // The left and top are cut down and the far edges rounded up, so partly covered pixels count:
  // extents from 3.5 to 10.25 give left 3 and width 11 - 3 = 8.
  const Rect clip{static_cast<int>(x1), static_cast<int>(y1),
                  static_cast<int>(x2 + 0.999) - static_cast<int>(x1),
                  static_cast<int>(y2 + 0.999) - static_cast<int>(y1)};
  for (const Kept& kept : kept_) {
    if (Intersects(kept.area, clip)) PaintIn(cr, kept.pixels.get(), kept.area);
  }
}

void ShapeControl::Paint(cairo_t* cr) const { FillBox(cr, bounds(), brush_); }

void LabelControl::set_caption(std::string utf8) {
  // An equal caption keeps its laid out line; a new one clears line_, which makes Prepare choose
  // again.
  if (utf8 == caption_) return;
  caption_ = std::move(utf8);
  line_ = nullptr;
  own_line_.reset();
}

const TextLine& LabelControl::Kept(const std::string& utf8) const {
  auto kept = kept_.find(utf8);
  if (kept == kept_.end()) {
    // A full store is emptied rather than trimmed: with a limit of 3, the fourth new caption
    // leaves only itself. line_ may point into the map, so it is cleared too. Insertions alone do
    // not move map entries, which lets line_ stay valid between clears.
    if (kept_.size() >= kept_limit_) {
      kept_.clear();
      line_ = nullptr;
    }
    kept = kept_.try_emplace(utf8, font_, utf8).first;
  }
  return kept->second;
}

void LabelControl::LayOutAhead(const std::string& utf8) const {
  if (kept_limit_ == 0) return;
  // Only ahead of time: a mask cairo refuses now is tried again, or done
  // without, when the caption is drawn.
  (void)Kept(utf8).Rasterize(bounds().width, bounds().height, align_);
}

void LabelControl::Prepare() const {
  if (line_ != nullptr) return;
  // Without a store the label owns a single line, and emplace destroys the one before it.
  if (kept_limit_ == 0) {
    line_ = &own_line_.emplace(font_, caption_);
    return;
  }
  line_ = &Kept(caption_);
}

void LabelControl::Paint(cairo_t* cr) const {
  const Rect& box = bounds();
  cairo_save(cr);
  cairo_rectangle(cr, box.left, box.top, box.width, box.height);
  cairo_clip(cr);
  if (colour_) FillBox(cr, box, *colour_);
  // Must come before Draw, since line_ is null after a caption change or an emptied store.
  Prepare();
  line_->Draw(cr, box, text_colour_, align_);
  cairo_restore(cr);
}

StripCanvas::StripCanvas(Rect bounds, std::shared_ptr<VerticalText> text)
    : Control(bounds), text_(std::move(text)) {
  // Refused now, it is asked for again at the first drawing.
  (void)MakeSurface();
}

Status StripCanvas::MakeSurface() {
  // The surface keeps its first size even if the bounds change later; Opaque compares the two.
  if (surface_) return {};
  MOZARU_TRY_ASSIGN(surface_, CreateImageSurface(CAIRO_FORMAT_RGB24,
                                                 std::max(bounds().width, 1),
                                                 std::max(bounds().height, 1)));
  return {};
}

Result<Context> StripCanvas::Canvas() {
  // Each drawing gets a new context, so no clip or source carries over from the last one.
  MOZARU_TRY(MakeSurface());
  return CreateContext(surface_.get());
}

void StripCanvas::FillRect(const Rect& rect) {
  if (!brush_) return;
  if (const Result<Context> context = Canvas()) {
    // The rectangle counts from the canvas's own corner, not the form's.
    FillBox(context->get(), rect, *brush_);
  }
}

void StripCanvas::TextOut(int x, int y, std::u16string_view text) {
  // Each character takes one cell downwards, and cells that start below the
  // canvas never show. A meaning of a million characters would otherwise be
  // laid out character by character on every solved display, stalling the
  // saver for many seconds. One cell more than fits is kept, since a mark
  // may reach a little above its own cell.
  const Result<Context> context = Canvas();
  if (!context) return;
  const int pixel_size = text_->font().pixel_size;
  const int64_t cell = std::max(pixel_size, 1);
  // Computed in 64 bits, as y may lie far above the canvas.
  const int64_t room =
      cairo_image_surface_get_height(surface_.get()) - static_cast<int64_t>(y);
  // Rounds up to count a cell that is partly visible: height 100, y 10 and 16 pixel cells leave
  // room 90, and (90 + 15) / 16 gives 6, so up to 7 characters are kept.
  const size_t fits =
      room <= 0 ? 0 : static_cast<size_t>((room + cell - 1) / cell);
  text = text.substr(0, CharacterOffset(text, fits + 1));
  if (text.empty()) return;
  cairo_t* cr = context->get();
  if (brush_) {
    // Measured after the cut, so the box is as long as the characters kept. It extends left from
    // x, the column's right edge: x 40 with 16 pixel cells fills 24 to 40.
    const int length = static_cast<int>(CharacterCount(text)) * pixel_size;
    FillBox(cr, {x - pixel_size, y, pixel_size, length}, *brush_);
  }
  // Text cairo refuses to set shows as the brush left the strip, until the
  // strip is drawn again.
  (void)text_->Draw(cr, x, y, text, text_colour_);
}

bool StripCanvas::Opaque() const { return Covers(surface_.get(), bounds()); }

void StripCanvas::Paint(cairo_t* cr) const {
  if (surface_) PaintIn(cr, surface_.get(), bounds());
}

void ControlList::Paint(cairo_t* cr, const std::optional<Rect>& clip) const {
  size_t first = 0;
  if (clip) {
    // The test comes before the decrement, so index 0 is still visited and the unsigned index does
    // not wrap inside the loop. If control 2 of 0 to 3 is opaque and holds the clip, painting
    // starts there; with no match it starts at 0.
    for (size_t i = controls_.size(); i-- > 0;) {
      const Control& control = *controls_[i];
      if (control.visible() && control.Opaque() &&
          control.bounds().Contains(*clip)) {
        first = i;
        break;
      }
    }
  }
  cairo_save(cr);
  if (clip) {
    cairo_rectangle(cr, clip->left, clip->top, clip->width, clip->height);
    cairo_clip(cr);
  }
  for (size_t i = first; i < controls_.size(); ++i) {
    const Control& control = *controls_[i];
    if (!control.visible()) continue;
    if (clip && !Intersects(*clip, control.bounds())) continue;
    control.Paint(cr);
  }
  cairo_restore(cr);
}

std::vector<Rect> ControlList::Uncovered(const Rect& area,
                                         const Control& below) const {
  std::vector<Rect> parts{area};
  bool above = false;
  for (const Control* control : controls_) {
    // Controls are matched by address. If below is not in the list, above stays false and the
    // whole area is returned.
    if (control == &below) {
      above = true;
      continue;
    }
    if (!above || !control->visible() || !control->Opaque()) continue;
    parts = Subtract(parts, control->bounds());
  }
  return parts;
}

const Control* ControlList::HitTest(int x, int y) const {
  // Walks backwards because the last painted control is on top. Opacity plays no part, so a
  // transparent label is hit anywhere in its box.
  for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
    if ((*it)->visible() && (*it)->bounds().Contains(x, y)) return *it;
  }
  return nullptr;
}

}  // namespace mozaru::platform
