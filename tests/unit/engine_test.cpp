#include "model/engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace mozaru {
namespace {

class EngineTest : public ::testing::Test {
 protected:
  Layout layout_ = ComputeLayout(1024, 768, 96);
};

void ExpectAllHome(const SaverEngine& engine) {
  for (int k = 0; k < kTileCount; ++k) {
    EXPECT_EQ(engine.board().TilePlace(k), engine.layout().tiles[k].origin())
        << "tile " << k;
  }
}

// Follows one puzzle tick by tick through the counter table: N undo steps,
// the solved display at N + 1, the pause, and the next puzzle at N + 15.
TEST_F(EngineTest, OnePuzzleTickByTick) {
  Generator generator(11);
  SaverEngine engine(layout_, {}, SaverSettings{}, generator);
  const int n = engine.scramble_length();
  ASSERT_GE(n, 30);
  ASSERT_LE(n, 49);
  EXPECT_EQ(engine.count_label(), std::to_string(n) + " ");
  EXPECT_FALSE(engine.strips_visible());
  EXPECT_EQ(engine.step_counter(), 0);

  // The first puzzle starts with c = 0: its first tick moves nothing.
  engine.Timer1Timer();
  EXPECT_EQ(engine.count_label(), std::to_string(n) + " ");
  for (int c = 1; c <= n; ++c) {
    const Move undone = engine.LoggedMove(n + 1 - c);
    engine.Timer1Timer();
    EXPECT_EQ(engine.count_label(), std::to_string(n + 1 - c) + " ");
    EXPECT_EQ(engine.board().TilePlace(undone.tile),
              engine.board().SlotHome(undone.vacated_slot));
  }
  EXPECT_FALSE(engine.strips_visible());
  const int lifted = engine.board().lifted_tile();
  EXPECT_EQ(engine.board().TilePlace(lifted),
            (Point{layout_.frame.left, layout_.frame.top - 100}));

  engine.TakeDamage();
  engine.Timer1Timer();  // c = N + 1
  EXPECT_EQ(engine.count_label(), "0 ");
  EXPECT_TRUE(engine.strips_visible());
  EXPECT_EQ(engine.tile_colouring(), TileColouring::kColumns);
  ExpectAllHome(engine);
  // The solved display repaints the tiles, the strips and the count label,
  // not the whole screen.
  const Damage solved = engine.TakeDamage();
  EXPECT_FALSE(solved.full);
  for (const Rect& strip : layout_.meaning_strips) {
    EXPECT_NE(std::find(solved.rects.begin(), solved.rects.end(), strip),
              solved.rects.end());
  }
  for (int k = 0; k < kTileCount; ++k) {
    EXPECT_NE(
        std::find(solved.rects.begin(), solved.rects.end(), layout_.tiles[k]),
        solved.rects.end());
  }

  for (int c = n + 2; c <= n + 14; ++c) {
    engine.Timer1Timer();
    EXPECT_TRUE(engine.TakeDamage().None()) << "tick " << c;
  }
  EXPECT_EQ(engine.puzzles_started(), 1);

  engine.TakeDamage();
  engine.Timer1Timer();  // c = N + 15
  EXPECT_EQ(engine.puzzles_started(), 2);
  EXPECT_EQ(engine.tile_colouring(), TileColouring::kAllLime);
  EXPECT_FALSE(engine.strips_visible());
  EXPECT_EQ(engine.step_counter(), 1);
  // The next tick undoes move N of the new puzzle at once.
  const int n2 = engine.scramble_length();
  const Move last = engine.LoggedMove(n2);
  engine.Timer1Timer();
  EXPECT_EQ(engine.board().TilePlace(last.tile),
            engine.board().SlotHome(last.vacated_slot));
  EXPECT_EQ(engine.count_label(), std::to_string(n2) + " ");
}

TEST_F(EngineTest, GraceCounterStopsAtFour) {
  Generator generator(3);
  SaverEngine engine(layout_, {}, SaverSettings{}, generator);
  EXPECT_EQ(engine.grace_counter(), 0);
  const int expected[] = {1, 2, 3, 4, 4, 4};
  for (int value : expected) {
    engine.Timer1Timer();
    EXPECT_EQ(engine.grace_counter(), value);
  }
}

TEST_F(EngineTest, ColourByIdiomKeepsColumnsThroughPuzzles) {
  Generator generator(5);
  SaverSettings settings;
  settings.colour_by_idiom = true;
  SaverEngine engine(layout_, {}, settings, generator);
  EXPECT_EQ(engine.tile_colouring(), TileColouring::kColumns);
  while (engine.puzzles_started() < 3) {
    engine.Timer1Timer();
    ASSERT_EQ(engine.tile_colouring(), TileColouring::kColumns);
  }
  EXPECT_EQ(engine.TileColour(0), (Rgb{255, 0, 0}));
  EXPECT_EQ(engine.TileColour(15), (Rgb{0, 255, 255}));
}

// Checks a scramble's log against the rules of a slide: each move slides
// the neighbour of the empty slot, is never the reverse of the move before,
// and the slot table ends where the log says.
void ExpectLegalScramble(const SaverEngine& engine, int& previous_direction) {
  Board replay(engine.layout().tiles);
  const int lifted = engine.board().lifted_tile();
  replay.Lift(lifted, {0, 0});
  for (int j = 1; j <= engine.scramble_length(); ++j) {
    const Move move = engine.LoggedMove(j);
    int direction = -1;
    for (int d = 0; d < kDirectionCount; ++d) {
      if (NeighbourSlot(replay.empty_slot(), d) == move.vacated_slot) {
        direction = d;
      }
    }
    ASSERT_NE(direction, -1) << "move " << j << " is not a slide";
    ASSERT_NE(direction, ReverseDirection(previous_direction))
        << "move " << j << " reverses the one before";
    ASSERT_EQ(replay.Slot(move.vacated_slot).occupant, move.tile);
    replay.SlideMove(direction);
    previous_direction = direction;
  }
  for (int s = 0; s < kTileCount; ++s) {
    EXPECT_EQ(replay.Slot(s).occupant, engine.board().Slot(s).occupant);
  }
}

// Many puzzles in a row: every scramble is legal, the first move of the run
// is never direction 2 (the previous direction starts at 0), the first move
// of a later puzzle never reverses the last move of the one before, every
// solved display has every tile home, and each built-in pass shows 148
// distinct idioms in 37 puzzles.
TEST_F(EngineTest, ThirtyEightPuzzles) {
  for (uint64_t seed : {1u, 2u, 99u, 123456789u}) {
    Generator generator(seed);
    SaverEngine engine(layout_, {}, SaverSettings{}, generator);
    int previous_direction = 0;
    std::set<int> shown;
    int started = 0;
    while (engine.puzzles_started() <= 38) {
      if (engine.puzzles_started() != started) {
        started = engine.puzzles_started();
        ExpectLegalScramble(engine, previous_direction);
        for (const SlateColumn& column : engine.slate().columns) {
          ASSERT_EQ(column.source, IdiomSource::kBuiltIn);
          if (started <= 37) {
            EXPECT_TRUE(shown.insert(column.index).second)
                << "idiom " << column.index << " twice in one pass";
          }
        }
        if (started == 37) {
          EXPECT_EQ(shown.size(), 148u);
          EXPECT_EQ(engine.chooser().builtin_used_count(), 0);
        }
      }
      const int before = engine.puzzles_started();
      engine.Timer1Timer();
      if (engine.puzzles_started() == before &&
          engine.step_counter() == engine.scramble_length() + 2) {
        ExpectAllHome(engine);
      }
    }
  }
}

TEST_F(EngineTest, SolvedDisplayWritesStrips) {
  Generator generator(8);
  SaverEngine engine(layout_, {}, SaverSettings{}, generator);
  while (!engine.strips_visible()) engine.Timer1Timer();
  for (int i = 0; i < kColumnCount; ++i) {
    const IdiomEntry& entry = engine.slate().columns[i].entry;
    ASSERT_EQ(engine.ReadingStrip(i).size(), 1u);
    EXPECT_EQ(engine.ReadingStrip(i)[0], (StripText{22, 2, entry.reading}));
    EXPECT_EQ(engine.MeaningStrip(i), MeaningTexts(entry.meaning));
  }
  // Captions: tile 4c + r shows character r of column c's idiom.
  for (int k = 0; k < kTileCount; ++k) {
    EXPECT_EQ(
        engine.Caption(k),
        std::u16string(1, engine.slate().columns[k / 4].entry.idiom[k % 4]));
  }
}

// A character outside the BMP is a surrogate pair; its tile shows the whole
// pair, and the tiles below it the characters that follow, not halves.
TEST_F(EngineTest, CaptionsTakeWholeCharacters) {
  const std::vector<IdiomEntry> users{
      {u"𠮷日良辰", u"よい日", u"きちじつりょうしん"},
      {u"𠮷𠮷𠮷𠮷", u"", u""},
      {u"𠮷野家", u"", u""},  // too short: only via the model, not a file
      {u"一石二鳥", u"", u""},
  };
  // Four user idioms fill the first puzzle, in some column order.
  Generator generator(4);
  SaverEngine engine(layout_, users, SaverSettings{}, generator);
  std::set<std::vector<std::u16string>> columns;
  for (int c = 0; c < kColumnCount; ++c) {
    std::vector<std::u16string> captions;
    for (int r = 0; r < 4; ++r) captions.push_back(engine.Caption(4 * c + r));
    columns.insert(captions);
  }
  const std::set<std::vector<std::u16string>> expected{
      {u"𠮷", u"日", u"良", u"辰"},
      {u"𠮷", u"𠮷", u"𠮷", u"𠮷"},
      {u"𠮷", u"野", u"家", u" "},
      {u"一", u"石", u"二", u"鳥"},
  };
  EXPECT_EQ(columns, expected);
}

TEST(MeaningTextsTest, LongMeaningsRunIntoASecondColumn) {
  const std::u16string a22(22, u'あ');
  struct Case {
    const char* name;
    std::u16string meaning;
    std::vector<std::pair<int, std::u16string>> columns;  // x, text
  };
  const Case cases[] = {
      {"empty", u"", {}},
      {"short", u"あああ", {{42, u"あああ"}}},
      {"23 fits one column", a22 + u"い", {{42, a22 + u"い"}}},
      {"24 spills one", a22 + u"いう", {{42, a22 + u"い"}, {22, u"う"}}},
      {"38",
       a22 + u"い" + std::u16string(15, u'う'),
       {{42, a22 + u"い"}, {22, std::u16string(15, u'う')}}},
      // A surrogate pair is one character and is never split.
      {"23 with a pair fit one column", u"𠮷" + a22, {{42, u"𠮷" + a22}}},
      {"a pair as the 23rd stays in the first column",
       a22 + u"𠮷う",
       {{42, a22 + u"𠮷"}, {22, u"う"}}},
      {"a pair as the 24th opens the second column",
       a22 + u"い𠮷",
       {{42, a22 + u"い"}, {22, u"𠮷"}}},
  };
  for (const Case& c : cases) {
    const std::vector<StripText> texts = MeaningTexts(c.meaning);
    ASSERT_EQ(texts.size(), c.columns.size()) << c.name;
    for (size_t i = 0; i < texts.size(); ++i) {
      EXPECT_EQ(texts[i],
                (StripText{c.columns[i].first, 2, c.columns[i].second}))
          << c.name;
    }
  }
}

// The strip font keeps its 20 pixels while the strips follow the
// resolution, so how much of a text a strip holds depends on it; the
// device scale and the fit scale both alike and change nothing.
TEST(StripCutsTest, WhatTheStripsHoldAtEachResolution) {
  const std::u16string meaning60(60, u'あ');
  const std::u16string reading30(30, u'い');
  struct Case {
    const char* name;
    ScreenShape screen;
    int rows;
    int64_t meaning_cut, reading_cut;
  };
  const Case cases[] = {
      {"96 ppi", {1024, 768, 96}, 23, 60 - 46, 30 - 23},
      {"96 ppi at scale 2", {2048, 1536, 96, 2}, 23, 14, 7},
      {"96 ppi fitted", {3840, 2160, 96, 1, true}, 23, 14, 7},
      // 601 pixels: the first column still breaks after 23.
      {"120 ppi", {1024, 768, 120}, 29, 60 - 23 - 29, 30 - 29},
      // 360 pixels: even the first column loses six.
      {"72 ppi", {1024, 768, 72}, 17, (23 - 17) + (37 - 17), 30 - 17},
  };
  for (const Case& c : cases) {
    const StripCuts cuts =
        CutOnStrips(meaning60, reading30, ComputeLayout(c.screen));
    EXPECT_EQ(cuts.rows, c.rows) << c.name;
    EXPECT_EQ(cuts.meaning, c.meaning_cut) << c.name;
    EXPECT_EQ(cuts.reading, c.reading_cut) << c.name;
  }
  const Layout at96 = ComputeLayout(1024, 768, 96);
  EXPECT_EQ(
      CutOnStrips(std::u16string(46, u'あ'), std::u16string(23, u'い'), at96)
          .meaning,
      0);
  EXPECT_EQ(CutOnStrips(u"", u"", at96).reading, 0);
}

TEST_F(EngineTest, DamageCoversOnlyWhatATickChanged) {
  Generator generator(21);
  SaverEngine engine(layout_, {}, SaverSettings{}, generator);
  EXPECT_TRUE(engine.TakeDamage().full);
  engine.Timer1Timer();  // c = 0 of the first puzzle: nothing
  EXPECT_TRUE(engine.TakeDamage().None());
  const Move move = engine.LoggedMove(engine.scramble_length());
  const Rect before = engine.TileRect(move.tile);
  engine.Timer1Timer();
  const Damage damage = engine.TakeDamage();
  EXPECT_FALSE(damage.full);
  const std::vector<Rect> expected{before, engine.TileRect(move.tile),
                                   layout_.count_label};
  EXPECT_EQ(damage.rects, expected);
}

// What the form shows of an engine.
struct Shown {
  std::vector<Point> places;
  std::vector<std::u16string> captions;
  std::vector<Rgb> colours;
  bool strips_visible = false;
  std::vector<std::vector<StripText>> strips;
  std::string count_label;
  int background = -1;
  int puzzles_started = 0;

  explicit Shown(const SaverEngine& engine)
      : strips_visible(engine.strips_visible()),
        count_label(engine.count_label()),
        background(engine.background()),
        puzzles_started(engine.puzzles_started()) {
    for (int k = 0; k < kTileCount; ++k) {
      places.push_back(engine.board().TilePlace(k));
      captions.push_back(engine.Caption(k));
      colours.push_back(engine.TileColour(k));
    }
    for (int i = 0; i < kColumnCount; ++i) {
      strips.push_back(engine.MeaningStrip(i));
      strips.push_back(engine.ReadingStrip(i));
    }
  }
  bool operator==(const Shown&) const = default;
};

// The ticks an engine calls quiet change nothing that shows and damage
// nothing; the tick after them starts the next puzzle. Every pause has them,
// with and without colour by idiom, and no other tick is called quiet.
TEST_F(EngineTest, QuietTicksAreThePauseAndChangeNothing) {
  for (const bool colour_by_idiom : {false, true}) {
    Generator generator(5);
    SaverSettings settings;
    settings.colour_by_idiom = colour_by_idiom;
    SaverEngine engine(layout_, {}, settings, generator);
    engine.TakeDamage();
    int pauses = 0;
    while (engine.puzzles_started() < 5) {
      const int quiet = engine.QuietTicks();
      if (quiet == 0) {
        engine.Timer1Timer();
        engine.TakeDamage();
        continue;
      }
      ++pauses;
      EXPECT_EQ(quiet, kPauseTicks - 1);
      EXPECT_TRUE(engine.strips_visible());
      const Shown before(engine);
      for (int i = 0; i < quiet; ++i) {
        engine.Timer1Timer();
        EXPECT_TRUE(engine.TakeDamage().None()) << "quiet tick " << i;
        EXPECT_EQ(Shown(engine), before) << "quiet tick " << i;
      }
      EXPECT_EQ(engine.QuietTicks(), 0);
      const int started = engine.puzzles_started();
      engine.Timer1Timer();
      EXPECT_EQ(engine.puzzles_started(), started + 1);
      EXPECT_FALSE(engine.TakeDamage().None());
    }
    EXPECT_EQ(pauses, 4) << colour_by_idiom;
  }
}

}  // namespace
}  // namespace mozaru
