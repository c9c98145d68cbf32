#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/geometry.h"
#include "model/board.h"
#include "model/chooser.h"
#include "model/colours.h"
#include "model/generator.h"
#include "model/layout.h"

namespace mozaru {

// The step interval when nothing else is set; the settings table
// (model/settings.h) declares it as the interval's default.
inline constexpr int32_t kDefaultIntervalMs = 1000;

// The user settings as the saver uses them: the puzzle's three, and how
// the saver uses the screens (which the engine leaves to its windows).
struct SaverSettings {
  int32_t interval_ms = kDefaultIntervalMs;
  bool colour_by_idiom = false;
  bool only_user_idioms = false;
  bool screens_all = false;
  bool screens_fit = false;
};

enum class TileColouring { kAllLime, kColumns };

// A text drawn on a strip: x is the right edge of its vertical column, y the
// top of its first character.
struct StripText {
  int x = 0;
  int y = 0;
  std::u16string text;
  bool operator==(const StripText&) const = default;
};

// Meanings longer than this run on in a second column to the left.
inline constexpr int kMeaningColumnLength = 23;
// The pause: ticks after the solved display until the next puzzle starts.
inline constexpr int kPauseTicks = 14;

inline constexpr int kGraceLimit = 4;

// The whole puzzle cycle without a window: the saver form's creation sequence
// from the layout on, the puzzle start with its scramble, and the step tick
// that replays it, shows the solved board, pauses and starts the next puzzle.
// The form reads this state to paint; the window only forwards the ticks.
class SaverEngine {
 public:
  // Runs the creation sequence: settings applied, the first puzzle started.
  // The generator is already seeded and must outlive the engine.
  SaverEngine(const Layout& layout, IdiomList user_idioms,
              const SaverSettings& settings, Generator& generator);

  // One step of the cycle; the caller has let waiting events run.
  void Timer1Timer();
  void StartPuzzle();

  const Layout& layout() const { return layout_; }
  const Board& board() const { return board_; }
  const Slate& slate() const { return slate_; }
  const IdiomChooser& chooser() const { return chooser_; }

  Rect TileRect(int tile) const;
  // Character tile % 4 of the idiom of column tile / 4: one or two UTF-16
  // code units, or a blank when the idiom is shorter.
  std::u16string Caption(int tile) const;
  TileColouring tile_colouring() const { return colouring_; }
  Rgb TileColour(int tile) const;
  bool strips_visible() const { return strips_visible_; }
  const std::vector<StripText>& MeaningStrip(int column) const {
    return meaning_texts_[column];
  }
  const std::vector<StripText>& ReadingStrip(int column) const {
    return reading_texts_[column];
  }
  const std::string& count_label() const { return count_label_; }
  // The count label's text for a value. A puzzle counts down from its
  // scramble length to 0.
  static std::string CountCaption(int value) {
    return std::to_string(value) + " ";
  }
  int background() const { return background_; }

  int interval_ms() const { return interval_ms_; }
  bool colour_by_idiom() const { return colour_by_idiom_; }
  int grace_counter() const { return grace_counter_; }
  int step_counter() const { return step_counter_; }
  int scramble_length() const { return scramble_length_; }
  int puzzles_started() const { return puzzles_started_; }
  // Move j of the current scramble, for j from 1 to the scramble length.
  Move LoggedMove(int j) const {
    return {moved_tile_log_[j], vacated_slot_log_[j]};
  }

  // What changed since the last call; the painter repaints only that.
  Damage TakeDamage();

  // How many of the ticks to come change nothing that shows: the pause
  // after the solved display, up to the tick that starts the next puzzle.
  // A window may wait them out at once and run them together.
  int QuietTicks() const;

 private:
  void SlideMove(int direction);
  void ApplyColumnColours();
  void SetColouring(TileColouring colouring);
  void SolvedDisplay();
  void MoveTile(int tile, Point place);
  void SetCountLabel(int value);

  Layout layout_;
  Generator& generator_;
  Board board_;
  IdiomChooser chooser_;
  Slate slate_;

  int32_t interval_ms_ = kDefaultIntervalMs;
  bool colour_by_idiom_ = false;
  TileColouring colouring_ = TileColouring::kAllLime;
  bool strips_visible_ = true;
  std::array<std::vector<StripText>, kColumnCount> meaning_texts_;
  std::array<std::vector<StripText>, kColumnCount> reading_texts_;
  std::string count_label_ = "0 ";
  int background_ = -1;  // none drawn yet: the design picture

  int grace_counter_ = 0;
  int step_counter_ = 0;
  int scramble_length_ = 0;
  std::vector<int32_t> moved_tile_log_;
  std::vector<int32_t> vacated_slot_log_;
  int puzzles_started_ = 0;

  Damage damage_;
};

// The strip texts of one meaning: one column of up to 23 characters at x 42,
// the rest in a second column at x 22. A surrogate pair is one character.
std::vector<StripText> MeaningTexts(const std::u16string& meaning);

// How many characters of an idiom's meaning and reading its strips cut off
// at their foot (the strips are as high as the layout makes them, the
// characters as the strip font, which does not follow the resolution).
struct StripCuts {
  int64_t meaning = 0;
  int64_t reading = 0;
  int rows = 0;  // the characters one column of a strip holds whole
};
StripCuts CutOnStrips(std::u16string_view meaning, std::u16string_view reading,
                      const Layout& layout);

}  // namespace mozaru
