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
      background_(layout, image1_, controls_, std::move(on_read)) {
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

Damage TMozaruSaverForm::TakeDamage() {
  Damage damage = engine_.TakeDamage();
  if (background_.TakeRepaintAll()) damage.AddAll();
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
    background_.StartPuzzle(background_path);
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
  background_.Settle();
}

void TMozaruSaverForm::Paint(cairo_t* cr,
                             const std::optional<Rect>& clip) const {
  controls_.Paint(cr, clip);
}

}  // namespace mozaru
