#include "forms/saver_form.h"

#include <utility>
#include <vector>

#include "base/check.h"
#include "base/utf.h"
#include "forms/design_picture.h"
#include "model/backgrounds.h"
#include "platform/files.h"
#include "platform/jpeg.h"
#include "platform/pixels.h"

namespace mozaru {
namespace {

platform::Font TileFont(const Layout& layout, platform::FontPages* pages) {
  return {platform::kPMinchoFamilies, layout.tile_font_height, true, false,
          pages};
}

platform::Font CountFont(const Layout& layout, platform::FontPages* pages) {
  return {platform::kPGothicFamilies, layout.count_font_height, true, true,
          pages};
}

platform::Font StripFont(const Layout& layout, platform::FontPages* pages) {
  return {platform::kGothicFamilies, layout.strip_font_height, true, false,
          pages};
}

// The background that ticks between two puzzle starts can show: the row
// above the frame where the lifted tile waits (elsewhere the tiles stand in
// the frame, which is opaque), the count's box, and the gaps between the
// strips, which the strips' areas joined take in when the solved display
// shows them. A puzzle start, which hides the strips, reads the picture
// again.
std::vector<Rect> KeptAreas(const Layout& layout) {
  std::vector<Rect> areas{
      {layout.frame.left, layout.frame.top - layout.lift_height,
       layout.frame.width, layout.lift_height},
      layout.count_label};
  Rect strips = layout.meaning_strips[0];
  for (int i = 0; i < kColumnCount; ++i) {
    strips =
        strips.Union(layout.meaning_strips[i]).Union(layout.reading_strips[i]);
  }
  std::vector<Rect> gaps{strips};
  for (int i = 0; i < kColumnCount; ++i) {
    gaps = Subtract(Subtract(gaps, layout.meaning_strips[i]),
                    layout.reading_strips[i]);
  }
  areas.insert(areas.end(), gaps.begin(), gaps.end());
  return areas;
}

}  // namespace

TMozaruSaverForm::TMozaruSaverForm(const Layout& layout,
                                   platform::DataFolders folders,
                                   IdiomList user_idioms,
                                   const SaverSettings& settings,
                                   Generator& generator, BackgroundRead on_read)
    : engine_(layout, std::move(user_idioms), settings, generator),
      folders_(std::move(folders)),
      image1_({0, 0, layout.width, layout.height}),
      shape1_(layout.frame, kBlack),
      lbl_count_(layout.count_label, CountFont(layout, &font_pages_),
                 platform::Align::kRight),
      on_read_(std::move(on_read)) {
  // Paint order, back to front: background, frame, tiles, count label,
  // then the strips.
  controls_.Add(&image1_);
  controls_.Add(&shape1_);
  for (int k = 0; k < kTileCount; ++k) {
    tiles_[k] = std::make_unique<platform::LabelControl>(
        layout.tiles[k], TileFont(layout, &font_pages_),
        platform::Align::kCenter);
    tiles_[k]->set_text_colour(kBlack);
    controls_.Add(tiles_[k].get());
  }
  lbl_count_.set_text_colour(kWhite);
  // The count runs down through the same few dozen numbers every puzzle;
  // each is laid out once.
  lbl_count_.KeepLaidOut(64);
  controls_.Add(&lbl_count_);
  // The strips share their characters, which come back from puzzle to
  // puzzle.
  auto strip_text =
      std::make_shared<platform::VerticalText>(StripFont(layout, &font_pages_));
  for (int i = 0; i < kColumnCount; ++i) {
    meaning_strips_[i] = std::make_unique<platform::StripCanvas>(
        layout.meaning_strips[i], strip_text);
    meaning_strips_[i]->set_text_colour(kMeaningTextColour);
    reading_strips_[i] = std::make_unique<platform::StripCanvas>(
        layout.reading_strips[i], strip_text);
    reading_strips_[i]->set_text_colour(kReadingTextColours[i]);
  }
  // The strips paint in the form's order: each reading strip below the
  // meaning strip of the next column.
  for (int i = 0; i < kColumnCount; ++i) {
    controls_.Add(reading_strips_[i].get());
    controls_.Add(meaning_strips_[(i + 1) % kColumnCount].get());
  }
  Sync();
}

std::string TMozaruSaverForm::BackgroundPath() const {
  return platform::PicturePath(folders_, BackgroundName(engine_.background()));
}

void TMozaruSaverForm::Timer1Timer() {
  if (Waiting()) return;
  engine_.Timer1Timer();
  Sync();
  // The numbers of a puzzle started now are laid out while everything is
  // warm; the first puzzle's waited for the window (see the header).
  Idle();
}

void TMozaruSaverForm::Idle() {
  if (!count_ahead_pending_) return;
  for (int value = engine_.scramble_length(); value >= 0; --value) {
    lbl_count_.LayOutAhead(SaverEngine::CountCaption(value));
  }
  count_ahead_pending_ = false;
}

void TMozaruSaverForm::WipeStrips() {
  for (int i = 0; i < kColumnCount; ++i) {
    for (platform::StripCanvas* strip :
         {meaning_strips_[i].get(), reading_strips_[i].get()}) {
      strip->set_brush(kColumnColours[i]);
      strip->FillAll();
      strip->set_visible(false);
    }
  }
  strips_drawn_ = false;
}

void TMozaruSaverForm::DrawStrips() {
  for (int i = 0; i < kColumnCount; ++i) {
    meaning_strips_[i]->set_brush(std::nullopt);
    reading_strips_[i]->set_brush(std::nullopt);
    // The engine places text in the design's pixels.
    const Layout& layout = engine_.layout();
    for (const StripText& text : engine_.ReadingStrip(i)) {
      reading_strips_[i]->TextOut(layout.Zoomed(text.x), layout.Zoomed(text.y),
                                  text.text);
    }
    for (const StripText& text : engine_.MeaningStrip(i)) {
      meaning_strips_[i]->TextOut(layout.Zoomed(text.x), layout.Zoomed(text.y),
                                  text.text);
    }
    meaning_strips_[i]->set_visible(true);
    reading_strips_[i]->set_visible(true);
  }
  strips_drawn_ = true;
}

void TMozaruSaverForm::StartReading(const std::string& path,
                                    platform::Surface recycled) {
  loading_ = std::make_unique<BackgroundLoad>(path, engine_.layout().width,
                                              engine_.layout().height,
                                              std::move(recycled), on_read_);
}

void TMozaruSaverForm::StartStream(const std::string& path, Reading reading) {
  if (image1_.keeps_whole()) image1_.KeepOnly(KeptAreas(engine_.layout()));
  reading_ = reading;
  loading_ = std::make_unique<BackgroundLoad>(
      path, engine_.layout().width, engine_.layout().height, on_read_);
}

bool TMozaruSaverForm::Arrived() {
  if (loading_ && loading_->stream() != nullptr) {
    if (band_held_) return false;
    // The bands of a picture that turned out unreadable are not shown.
    if (loading_->done() && !loading_->streamed()) {
      EndStream();
      return !loading_;
    }
    if (const std::optional<platform::BandStream::Band> band =
            loading_->stream()->Take()) {
      image1_.ShowBand(band->data, band->stride, band->top, band->rows);
      band_held_ = true;
      return false;
    }
    if (loading_->done()) EndStream();
    return !loading_;
  }
  // Without a window to tell, the reading is waited for here.
  while (loading_ && (!on_read_ || loading_->done())) TakeRead();
  return !loading_;
}

std::optional<Rect> TMozaruSaverForm::Band() const {
  if (!band_held_) return std::nullopt;
  // The stream gives the band it gave until it is released.
  const std::optional<platform::BandStream::Band> band =
      loading_->stream()->Take();
  MOZARU_CHECK(band.has_value());
  return Rect{0, band->top, width(), band->rows};
}

void TMozaruSaverForm::BandPainted() {
  if (!band_held_) return;
  image1_.EndBand();
  band_held_ = false;
  loading_->stream()->Release();
}

void TMozaruSaverForm::Abandon() {
  image1_.EndBand();
  band_held_ = false;
  loading_.reset();
  reading_previous_ = false;
}

// A picture that cannot be read leaves the one on screen, read once more,
// or else the built-in one; either is painted whole.
void TMozaruSaverForm::EndStream() {
  const std::unique_ptr<BackgroundLoad> load = std::move(loading_);
  const Reading reading = std::exchange(reading_, Reading::kNew);
  if (load->streamed()) {
    if (reading == Reading::kNew) {
      background_loaded_ = true;
      shown_background_ = load->path();
    }
    // The file on screen changed since it was read: all of the screen is to
    // show it, not only what this reading painted.
    if (reading == Reading::kAgain && load->stamp() != shown_stamp_) {
      repaint_all_ = true;
    }
    shown_stamp_ = load->stamp();
    return;
  }
  background_loaded_ = false;
  repaint_all_ = true;
  if (reading == Reading::kNew && !shown_background_.empty()) {
    StartStream(shown_background_, Reading::kPrevious);
    return;
  }
  shown_background_.clear();
  shown_stamp_.reset();
  if (reading != Reading::kBuiltIn) {
    StartStream({}, Reading::kBuiltIn);
    return;
  }
  // The built-in picture itself would not come: its plain fill instead.
  image1_.KeepWhole();
  image1_.set_picture(
      DesignPicture(engine_.layout().width, engine_.layout().height));
}

void TMozaruSaverForm::PaintedScaled(bool scaled) {
  if (!on_read_ || scaled == scaled_) return;
  scaled_ = scaled;
  if (!scaled || image1_.keeps_whole()) return;
  // A scaled paint needs the whole picture: the one being read, or else
  // the one on screen.
  const std::string path = loading_ && reading_ != Reading::kAgain
                               ? loading_->path()
                               : shown_background_;
  Abandon();
  image1_.KeepWhole();
  repaint_all_ = true;
  if (path.empty()) {
    image1_.set_picture(
        DesignPicture(engine_.layout().width, engine_.layout().height));
    return;
  }
  StartReading(path, {});
}

bool TMozaruSaverForm::CanPaint(const Rect& area) const {
  const Rect inside = area.Intersect({0, 0, width(), height()});
  if (inside.Empty()) return true;
  return image1_.CanPaint(controls_.Uncovered(inside, image1_));
}

void TMozaruSaverForm::ReadAgain() {
  if (loading_ || !Streamed()) return;
  // Whether the file changed since it was read is for the reader to see
  // (EndStream): a look at it here would hold up this thread, and with it
  // the dismissal, should its folder stop answering.
  StartStream(shown_background_,
              shown_background_.empty() ? Reading::kBuiltIn : Reading::kAgain);
}

// A picture that cannot be read leaves the one on screen: the puzzle runs
// on in front of the previous background.
void TMozaruSaverForm::TakeRead() {
  const std::unique_ptr<BackgroundLoad> load = std::move(loading_);
  Result<platform::JpegPicture> picture = load->Take();
  if (std::exchange(reading_previous_, false)) {
    if (picture) shown_stamp_ = load->stamp();
  } else {
    background_loaded_ = static_cast<bool>(picture);
    if (picture) {
      shown_background_ = load->path();
      shown_stamp_ = load->stamp();
    } else if (!shown_background_.empty()) {
      // The new picture was read into the old one's memory; the old one
      // comes back from its file.
      reading_previous_ = true;
      StartReading(shown_background_, {});
      return;
    }
  }
  const Layout& layout = engine_.layout();
  if (!picture) {
    shown_background_.clear();
    shown_stamp_.reset();
  }
  image1_.set_picture(picture ? picture->surface
                              : DesignPicture(layout.width, layout.height));
  // The engine asks for the whole form only when it chose another picture;
  // the same one read anew may have changed on disk.
  repaint_all_ = true;
}

Damage TMozaruSaverForm::TakeDamage() {
  Damage damage = engine_.TakeDamage();
  if (std::exchange(repaint_all_, false)) damage.AddAll();
  return damage;
}

void TMozaruSaverForm::Sync() {
  // A new puzzle needs a new background. Reading and scaling the photo is
  // the longest step of a puzzle start, so it runs on a worker while this
  // thread lays out the tiles' text. Without a window to tell, both are
  // done before the tick ends.
  const std::string background_path = BackgroundPath();
  if (engine_.puzzles_started() != synced_puzzle_) {
    synced_puzzle_ = engine_.puzzles_started();
    // The files are looked at by their reader, so that a folder that
    // stopped answering never holds up the window's thread, and with it
    // the dismissal: with a window, the picture on screen chosen again is
    // read again, whether it changed or not. Without one nothing waits on
    // this thread, and an unchanged picture is not read twice.
    std::optional<platform::FileStamp> stamp;
    if (background_path == shown_background_ && !on_read_) {
      stamp = platform::StampOf(background_path);
    }
    if (background_path == shown_background_ && stamp &&
        stamp == shown_stamp_) {
      // The picture on screen again, unchanged: nothing to read.
      background_loaded_ = true;
    } else if (Streamed()) {
      shown_stamp_ = stamp;
      // All of the screen shows it, though the engine asks for that only
      // when it chose another picture than the one on screen.
      repaint_all_ = true;
      StartStream(background_path, Reading::kNew);
    } else {
      shown_stamp_ = stamp;
      // The new picture is read into the old one's memory, so that two
      // full-screen pictures (8 MB each at 1920x1080) are never held at
      // once and no fresh memory has to be faulted in: nothing paints
      // before it is read.
      StartReading(
          background_path,
          platform::Recyclable(image1_.TakePicture(), engine_.layout().width,
                               engine_.layout().height));
    }
    WipeStrips();
    count_ahead_pending_ = true;
  }
  if (engine_.strips_visible() && !strips_drawn_) DrawStrips();
  for (int k = 0; k < kTileCount; ++k) {
    platform::LabelControl& tile = *tiles_[k];
    tile.set_bounds(engine_.TileRect(k));
    tile.set_caption(Utf16ToUtf8(engine_.Caption(k)));
    tile.set_colour(engine_.TileColour(k));
    tile.Prepare();
  }
  lbl_count_.set_caption(engine_.count_label());
  lbl_count_.Prepare();
  if (!on_read_) Arrived();
}

void TMozaruSaverForm::Paint(cairo_t* cr,
                             const std::optional<Rect>& clip) const {
  controls_.Paint(cr, clip);
}

}  // namespace mozaru
