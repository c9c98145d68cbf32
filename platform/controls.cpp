#include "platform/controls.h"

#include <cstring>

#include "base/utf.h"
#include "platform/pixels.h"

namespace mozaru::platform {
namespace {

void SetColour(const Cairo::RefPtr<Cairo::Context>& cr, Rgb colour) {
  cr->set_source_rgb(colour.red / 255.0, colour.green / 255.0,
                     colour.blue / 255.0);
}

void FillBox(const Cairo::RefPtr<Cairo::Context>& cr, const Rect& box,
             Rgb colour) {
  SetColour(cr, colour);
  cr->rectangle(box.left, box.top, box.width, box.height);
  cr->fill();
}

// An RGB24 surface at least as large as the control covers it.
bool Covers(const Cairo::RefPtr<Cairo::ImageSurface>& surface,
            const Rect& box) {
  return surface && surface->get_format() == Cairo::FORMAT_RGB24 &&
         surface->get_width() >= box.width &&
         surface->get_height() >= box.height;
}

}  // namespace

bool Intersects(const Rect& a, const Rect& b) {
  return a.left < b.right() && b.left < a.right() && a.top < b.bottom() &&
         b.top < a.bottom();
}

void PictureControl::set_picture(
    const Cairo::RefPtr<Cairo::ImageSurface>& picture) {
  const Rect& box = bounds();
  if (!picture || (picture->get_width() == box.width &&
                   picture->get_height() == box.height)) {
    picture_ = picture;
    return;
  }
  picture_ =
      Cairo::ImageSurface::create(Cairo::FORMAT_RGB24, box.width, box.height);
  Cairo::RefPtr<Cairo::Context> cr = Cairo::Context::create(picture_);
  cr->scale(static_cast<double>(box.width) / picture->get_width(),
            static_cast<double>(box.height) / picture->get_height());
  cr->set_source(picture, 0, 0);
  Cairo::RefPtr<Cairo::SurfacePattern> pattern =
      Cairo::RefPtr<Cairo::SurfacePattern>::cast_dynamic(cr->get_source());
  if (pattern) {
    pattern->set_filter(Cairo::FILTER_GOOD);
    pattern->set_extend(Cairo::EXTEND_PAD);
  }
  cr->paint();
}

bool PictureControl::Opaque() const { return Covers(picture_, bounds()); }

void PictureControl::Paint(const Cairo::RefPtr<Cairo::Context>& cr) const {
  if (!picture_) return;
  const Rect& box = bounds();
  cr->save();
  cr->rectangle(box.left, box.top, box.width, box.height);
  cr->clip();
  cr->set_source(picture_, box.left, box.top);
  cr->paint();
  cr->restore();
}

void BackgroundControl::KeepWhole() {
  kept_only_ = false;
  kept_.clear();
  EndBand();
}

void BackgroundControl::KeepOnly(const std::vector<Rect>& areas) {
  TakePicture();
  kept_only_ = true;
  kept_.clear();
  for (const Rect& area : areas) {
    const Rect inside = area.Intersect(bounds());
    if (inside.Empty()) continue;
    kept_.push_back({inside, CreateSurface(inside.width, inside.height)});
  }
}

void BackgroundControl::ShowBand(unsigned char* data, ptrdiff_t stride, int top,
                                 int rows) {
  const Rect& box = bounds();
  band_ = Cairo::ImageSurface::create(data, Cairo::FORMAT_RGB24, box.width,
                                      rows, static_cast<int>(stride));
  band_top_ = top;
  const Rect band{box.left, box.top + top, box.width, rows};
  for (Kept& kept : kept_) {
    const Rect part = kept.area.Intersect(band);
    if (part.Empty()) continue;
    kept.pixels->flush();
    unsigned char* to = kept.pixels->get_data();
    const ptrdiff_t to_stride = kept.pixels->get_stride();
    for (int y = part.top; y < part.bottom(); ++y) {
      std::memcpy(to + (y - kept.area.top) * to_stride +
                      ptrdiff_t{4} * (part.left - kept.area.left),
                  data + (y - band.top) * stride +
                      ptrdiff_t{4} * (part.left - box.left),
                  size_t{4} * static_cast<size_t>(part.width));
    }
    kept.pixels->mark_dirty();
  }
}

void BackgroundControl::EndBand() {
  if (!band_) return;
  band_->finish();
  band_.clear();
}

bool BackgroundControl::CanPaint(const std::vector<Rect>& parts) const {
  if (!kept_only_) return has_picture();
  std::vector<Rect> left = parts;
  if (band_) {
    const Rect& box = bounds();
    left = Subtract(
        left, {box.left, box.top + band_top_, box.width, band_->get_height()});
  }
  for (const Kept& kept : kept_) left = Subtract(left, kept.area);
  return left.empty();
}

bool BackgroundControl::Opaque() const {
  return kept_only_ || PictureControl::Opaque();
}

void BackgroundControl::Paint(const Cairo::RefPtr<Cairo::Context>& cr) const {
  if (!kept_only_) {
    PictureControl::Paint(cr);
    return;
  }
  const Rect& box = bounds();
  const auto paint = [&cr](const Cairo::RefPtr<Cairo::ImageSurface>& pixels,
                           const Rect& area) {
    cr->save();
    cr->rectangle(area.left, area.top, area.width, area.height);
    cr->clip();
    cr->set_source(pixels, area.left, area.top);
    cr->paint();
    cr->restore();
  };
  if (band_) {
    paint(band_,
          {box.left, box.top + band_top_, box.width, band_->get_height()});
    return;
  }
  double x1 = 0;
  double y1 = 0;
  double x2 = 0;
  double y2 = 0;
  cr->get_clip_extents(x1, y1, x2, y2);
  const Rect clip{static_cast<int>(x1), static_cast<int>(y1),
                  static_cast<int>(x2 + 0.999) - static_cast<int>(x1),
                  static_cast<int>(y2 + 0.999) - static_cast<int>(y1)};
  for (const Kept& kept : kept_) {
    if (Intersects(kept.area, clip)) paint(kept.pixels, kept.area);
  }
}

void ShapeControl::Paint(const Cairo::RefPtr<Cairo::Context>& cr) const {
  FillBox(cr, bounds(), brush_);
}

void LabelControl::set_caption(std::string utf8) {
  if (utf8 == caption_) return;
  caption_ = std::move(utf8);
  line_ = nullptr;
  own_line_.reset();
}

const TextLine& LabelControl::Kept(const std::string& utf8) const {
  auto kept = kept_.find(utf8);
  if (kept == kept_.end()) {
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
  Kept(utf8).Rasterize(bounds().width, bounds().height, align_);
}

void LabelControl::Prepare() const {
  if (line_ != nullptr) return;
  if (kept_limit_ == 0) {
    line_ = &own_line_.emplace(font_, caption_);
    return;
  }
  line_ = &Kept(caption_);
}

void LabelControl::Paint(const Cairo::RefPtr<Cairo::Context>& cr) const {
  const Rect& box = bounds();
  cr->save();
  cr->rectangle(box.left, box.top, box.width, box.height);
  cr->clip();
  if (colour_) FillBox(cr, box, *colour_);
  Prepare();
  line_->Draw(cr, box, text_colour_, align_);
  cr->restore();
}

StripCanvas::StripCanvas(Rect bounds, std::shared_ptr<VerticalText> text)
    : Control(bounds),
      text_(std::move(text)),
      surface_(Cairo::ImageSurface::create(Cairo::FORMAT_RGB24,
                                           std::max(bounds.width, 1),
                                           std::max(bounds.height, 1))) {}

void StripCanvas::FillRect(const Rect& rect) {
  if (!brush_) return;
  Cairo::RefPtr<Cairo::Context> cr = Cairo::Context::create(surface_);
  FillBox(cr, rect, *brush_);
}

void StripCanvas::TextOut(int x, int y, std::u16string_view text) {
  // Each character takes one cell downwards, and cells that start below the
  // canvas never show. A meaning of a million characters would otherwise be
  // laid out character by character on every solved display, stalling the
  // saver for many seconds. One cell more than fits is kept, since a mark
  // may reach a little above its own cell.
  const int pixel_size = text_->font().pixel_size;
  const int64_t cell = std::max(pixel_size, 1);
  const int64_t room = surface_->get_height() - static_cast<int64_t>(y);
  const size_t fits =
      room <= 0 ? 0 : static_cast<size_t>((room + cell - 1) / cell);
  text = text.substr(0, CharacterOffset(text, fits + 1));
  if (text.empty()) return;
  Cairo::RefPtr<Cairo::Context> cr = Cairo::Context::create(surface_);
  if (brush_) {
    const int length = static_cast<int>(CharacterCount(text)) * pixel_size;
    FillBox(cr, {x - pixel_size, y, pixel_size, length}, *brush_);
  }
  text_->Draw(cr, x, y, text, text_colour_);
}

bool StripCanvas::Opaque() const { return Covers(surface_, bounds()); }

void StripCanvas::Paint(const Cairo::RefPtr<Cairo::Context>& cr) const {
  const Rect& box = bounds();
  cr->save();
  cr->rectangle(box.left, box.top, box.width, box.height);
  cr->clip();
  cr->set_source(surface_, box.left, box.top);
  cr->paint();
  cr->restore();
}

void ControlList::Paint(const Cairo::RefPtr<Cairo::Context>& cr,
                        const std::optional<Rect>& clip) const {
  size_t first = 0;
  if (clip) {
    for (size_t i = controls_.size(); i-- > 0;) {
      const Control& control = *controls_[i];
      if (control.visible() && control.Opaque() &&
          control.bounds().Contains(*clip)) {
        first = i;
        break;
      }
    }
  }
  cr->save();
  if (clip) {
    cr->rectangle(clip->left, clip->top, clip->width, clip->height);
    cr->clip();
  }
  for (size_t i = first; i < controls_.size(); ++i) {
    const Control& control = *controls_[i];
    if (!control.visible()) continue;
    if (clip && !Intersects(*clip, control.bounds())) continue;
    control.Paint(cr);
  }
  cr->restore();
}

std::vector<Rect> ControlList::Uncovered(const Rect& area,
                                         const Control& below) const {
  std::vector<Rect> parts{area};
  bool above = false;
  for (const Control* control : controls_) {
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
  for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
    if ((*it)->visible() && (*it)->bounds().Contains(x, y)) return *it;
  }
  return nullptr;
}

}  // namespace mozaru::platform
