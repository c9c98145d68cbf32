/*
 * Pins the sliding rules of a 4 by 4 board whose slots run down the columns: around slot 5 lie 4
 * above, 6 below, 1 left and 9 right. Tile k starts in slot k, and Lift takes one tile out to open
 * the empty slot. An accepted SlideMove fills that slot from the neighbour in the given direction,
 * so the gap travels the way the direction points.
 */
#include "model/board.h"

#include <gtest/gtest.h>

namespace mozaru {
namespace {

TEST(BoardTest, NeighbourSlotsAndRefusals) {
  struct Case {
    int empty;
    int direction;
    std::optional<int> neighbour;
  };
  // Directions 0, 1, 2 and 3 add -1, +4, +1 and -4. Edges refuse even when the sum is a valid
  // slot: 4 with direction 0 would give 3, the bottom of the previous column.
  const Case cases[] = {
      {0, 0, std::nullopt},
      {0, 1, 4},
      {0, 2, 1},
      {0, 3, std::nullopt},
      {4, 0, std::nullopt},
      {8, 0, std::nullopt},
      {12, 0, std::nullopt},
      {12, 1, std::nullopt},
      {15, 1, std::nullopt},
      {15, 2, std::nullopt},
      {3, 2, std::nullopt},
      {7, 2, std::nullopt},
      {11, 2, std::nullopt},
      {1, 3, std::nullopt},
      {3, 3, std::nullopt},
      {5, 0, 4},
      {5, 1, 9},
      {5, 2, 6},
      {5, 3, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NeighbourSlot(c.empty, c.direction), c.neighbour)
        << "empty " << c.empty << " direction " << c.direction;
  }
}

TEST(BoardTest, SlideMovesTileIntoEmptySlot) {
  const Layout layout = ComputeLayout(1024, 768, 96);
  Board board(layout.tiles);
  board.Lift(5, {522, 194});
  EXPECT_EQ(board.Slot(5).occupant, -1);
  EXPECT_EQ(board.TilePlace(5), (Point{522, 194}));

  // The tile right of slot 5 (tile 9) slides left into it.
  EXPECT_EQ(board.SlideMove(1), (Move{9, 9}));
  EXPECT_EQ(board.TilePlace(9), layout.tiles[5].origin());
  EXPECT_EQ(board.Slot(5).occupant, 9);
  EXPECT_EQ(board.Slot(9).occupant, -1);
  EXPECT_EQ(board.empty_slot(), 9);
  EXPECT_EQ(board.previous_direction(), 1);
}

TEST(BoardTest, RefusedMoveChangesNothing) {
  const Layout layout = ComputeLayout(1024, 768, 96);
  Board board(layout.tiles);
  board.Lift(12, {0, 0});
  board.SlideMove(0);
  ASSERT_EQ(board.empty_slot(), 12);  // row 0: refused
  EXPECT_EQ(board.SlideMove(1), std::nullopt);
  EXPECT_EQ(board.empty_slot(), 12);
  // Still 0, so the refused direction 1 was not recorded.
  EXPECT_EQ(board.previous_direction(), 0);
  for (int k = 0; k < kTileCount; ++k) {
    if (k != 12) {
      EXPECT_EQ(board.Slot(k).occupant, k);
    }
  }
}

// Twelve moves around one 2 by 2 square bring every tile home again.
TEST(BoardTest, CirclingASquareRestoresIt) {
  const Layout layout = ComputeLayout(1024, 768, 96);
  Board board(layout.tiles);
  board.Lift(0, layout.frame.origin());
  for (int i = 0; i < 3; ++i) {
    // One lap takes the gap through 4, 5, 1 and back to 0, leaving tile 4 in slot 1, 5 in 4 and 1
    // in 5. Three such rotations cancel out.
    for (int direction : {1, 2, 3, 0}) ASSERT_TRUE(board.SlideMove(direction));
  }
  for (int k = 1; k < kTileCount; ++k) {
    EXPECT_EQ(board.TilePlace(k), layout.tiles[k].origin()) << k;
    EXPECT_EQ(board.Slot(k).occupant, k);
  }
}

}  // namespace
}  // namespace mozaru
