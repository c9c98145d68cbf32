#include "model/engine.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "base/utf.h"
#include "model/backgrounds.h"

namespace mozaru {
namespace {

constexpr int kScrambleBase = 30;
constexpr int kScrambleSpread = 20;
constexpr int kFirstColumnX = 42;
constexpr int kSecondColumnX = 22;
constexpr int kTextTop = 2;

}  // namespace

std::vector<StripText> MeaningTexts(const std::u16string& meaning) {
  std::vector<StripText> texts;
  if (meaning.empty()) return texts;
  // Each character takes one cell of the column, so the break counts
  // characters and never falls inside a surrogate pair.
  const size_t split = CharacterOffset(meaning, kMeaningColumnLength);
  texts.push_back({kFirstColumnX, kTextTop, meaning.substr(0, split)});
  if (split < meaning.size()) {
    texts.push_back({kSecondColumnX, kTextTop, meaning.substr(split)});
  }
  return texts;
}

StripCuts CutOnStrips(std::u16string_view meaning, std::u16string_view reading,
                      const Layout& layout) {
  // Every strip is as high as the first meaning strip; text starts 2
  // design pixels down and takes one cell of the strip font a character.
  const int free_height =
      layout.meaning_strips[0].height - layout.Zoomed(kTextTop);
  StripCuts cuts;
  cuts.rows = std::max(0, free_height) / std::max(layout.strip_font_height, 1);
  const auto cut = [&cuts](int64_t count) {
    return std::max<int64_t>(0, count - cuts.rows);
  };
  const auto meaning_count = static_cast<int64_t>(CharacterCount(meaning));
  const int64_t first = std::min<int64_t>(meaning_count, kMeaningColumnLength);
  cuts.meaning = cut(first) + cut(meaning_count - first);
  cuts.reading = cut(static_cast<int64_t>(CharacterCount(reading)));
  return cuts;
}

SaverEngine::SaverEngine(const Layout& layout, IdiomList user_idioms,
                         const SaverSettings& settings, Generator& generator)
    : layout_(layout),
      generator_(generator),
      board_(layout.tiles),
      chooser_(std::move(user_idioms)) {
  interval_ms_ = settings.interval_ms;
  if (settings.colour_by_idiom) {
    colour_by_idiom_ = true;
    ApplyColumnColours();
  }
  // The only-user setting means nothing without user idioms.
  if (chooser_.user_count() > 0) {
    chooser_.SetOnlyUserIdioms(settings.only_user_idioms);
  }
  StartPuzzle();
  damage_.AddAll();
}

Rect SaverEngine::TileRect(int tile) const {
  const Point place = board_.TilePlace(tile);
  return {place.left, place.top, layout_.tiles[tile].width,
          layout_.tiles[tile].height};
}

std::u16string SaverEngine::Caption(int tile) const {
  const std::u16string_view character = CharacterAt(
      slate_.columns[tile / 4].entry.idiom, static_cast<size_t>(tile % 4));
  return character.empty() ? u" " : std::u16string(character);
}

Rgb SaverEngine::TileColour(int tile) const {
  return colouring_ == TileColouring::kColumns ? kColumnColours[tile / 4]
                                               : kLime;
}

void SaverEngine::ApplyColumnColours() {
  SetColouring(TileColouring::kColumns);
}

void SaverEngine::SetColouring(TileColouring colouring) {
  colouring_ = colouring;
  for (int k = 0; k < kTileCount; ++k) damage_.Add(TileRect(k));
}

void SaverEngine::MoveTile(int tile, Point place) {
  damage_.Add(TileRect(tile));
  board_.PlaceTile(tile, place);
  damage_.Add(TileRect(tile));
}

void SaverEngine::SetCountLabel(int value) {
  count_label_ = CountCaption(value);
  damage_.Add(layout_.count_label);
}

void SaverEngine::SlideMove(int direction) {
  const std::optional<Move> move = board_.SlideMove(direction);
  if (!move) return;
  moved_tile_log_.push_back(move->tile);
  vacated_slot_log_.push_back(move->vacated_slot);
}

// A puzzle starts within this one call, on the only thread, so no tick ever
// finds one half started and none needs a flag to wait for it.
void SaverEngine::StartPuzzle() {
  const int previous_background = background_;
  for (int k = 0; k < kTileCount; ++k) damage_.Add(TileRect(k));

  // Wiping the strips drops the previous puzzle's text; they stay hidden
  // until the solved display.
  for (int i = 0; i < kColumnCount; ++i) {
    meaning_texts_[i].clear();
    reading_texts_[i].clear();
  }
  strips_visible_ = false;

  slate_ = chooser_.ChooseIdioms(generator_);
  board_.RebuildSlots();

  const int lifted = generator_.Draw(kTileCount);
  board_.Lift(lifted,
              {layout_.frame.left, layout_.frame.top - layout_.lift_height});

  // The logs count the moves made. Entry 0 stands for none, so that move j
  // is entry j, as the replay numbers them.
  scramble_length_ = kScrambleBase + generator_.Draw(kScrambleSpread);
  moved_tile_log_.assign(1, 0);
  vacated_slot_log_.assign(1, 0);
  while (std::ssize(moved_tile_log_) <= scramble_length_) {
    const int direction = generator_.Draw(kDirectionCount);
    if (direction == ReverseDirection(board_.previous_direction())) continue;
    SlideMove(direction);
  }

  background_ = generator_.Draw(kBackgroundCount);
  count_label_ = CountCaption(scramble_length_);

  // The replay counts its ticks from here.
  step_counter_ = 0;
  ++puzzles_started_;
  if (background_ != previous_background) {
    damage_.AddAll();
    return;
  }
  // The same picture again: only what stands on it changed, the tiles
  // (where they were and where they are now), the count and the strips.
  for (int k = 0; k < kTileCount; ++k) damage_.Add(TileRect(k));
  damage_.Add(layout_.count_label);
  for (int i = 0; i < kColumnCount; ++i) {
    damage_.Add(layout_.meaning_strips[i]);
    damage_.Add(layout_.reading_strips[i]);
  }
}

void SaverEngine::SolvedDisplay() {
  const int lifted = board_.lifted_tile();
  MoveTile(lifted, board_.SlotHome(lifted));
  for (int i = 0; i < kColumnCount; ++i) {
    const IdiomEntry& entry = slate_.columns[i].entry;
    if (!entry.reading.empty()) {
      reading_texts_[i].push_back({kSecondColumnX, kTextTop, entry.reading});
    }
    for (StripText& text : MeaningTexts(entry.meaning)) {
      meaning_texts_[i].push_back(std::move(text));
    }
  }
  strips_visible_ = true;
  for (int i = 0; i < kColumnCount; ++i) {
    damage_.Add(layout_.meaning_strips[i]);
    damage_.Add(layout_.reading_strips[i]);
  }
  ApplyColumnColours();
}

void SaverEngine::Timer1Timer() {
  if (grace_counter_ < kGraceLimit) ++grace_counter_;

  const int c = step_counter_;
  const int n = scramble_length_;
  if (c <= n + 1) {
    if (c >= 1) {
      const int j = n + 1 - c;
      if (j >= 1) {
        MoveTile(moved_tile_log_[j], board_.SlotHome(vacated_slot_log_[j]));
      }
      SetCountLabel(j);
    }
    if (c == n + 1) SolvedDisplay();
  }
  if (c == n + 1 + kPauseTicks) {
    if (!colour_by_idiom_) SetColouring(TileColouring::kAllLime);
    StartPuzzle();
  }
  ++step_counter_;
}

int SaverEngine::QuietTicks() const {
  if (grace_counter_ < kGraceLimit) return 0;
  // The next tick sees the counter as it is now; the pause's ticks after
  // the solved display only count, until the one that starts a puzzle.
  const int next = step_counter_;
  const int start = scramble_length_ + 1 + kPauseTicks;
  if (next <= scramble_length_ + 1 || next >= start) return 0;
  return start - next;
}

Damage SaverEngine::TakeDamage() { return std::exchange(damage_, Damage{}); }

}  // namespace mozaru
