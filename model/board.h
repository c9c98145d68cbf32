#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "model/layout.h"

namespace mozaru {

// A slot of the 4 by 4 board: its home place on the screen and the tile that
// stands in it now, or -1 for the empty slot.
struct TMap {
  int32_t home_left = 0;
  int32_t home_top = 0;
  int32_t occupant = -1;
  bool operator==(const TMap&) const = default;
};

// One slide: the tile that moved and the slot it left.
struct Move {
  int tile = 0;
  int vacated_slot = 0;
  bool operator==(const Move&) const = default;
};

// Directions name where the empty slot goes: 0 up a row, 1 right a column,
// 2 down a row, 3 left a column. Slot s lies in column s / 4 and row s % 4.
inline constexpr int kDirectionCount = 4;
inline int ReverseDirection(int direction) { return (direction + 2) % 4; }

// The slot the empty slot moves to, or nothing where the board ends.
std::optional<int> NeighbourSlot(int empty_slot, int direction);

// The tiles' places, the slot table, the empty slot and the lifted tile. The
// slot table only follows the scramble; the replay moves tiles on the screen
// and leaves the table alone until the next puzzle rebuilds it.
class Board {
 public:
  explicit Board(const std::array<Rect, kTileCount>& home_places);

  // Every tile is at home again: slot k's home place becomes tile k's
  // current place and tile k its occupant.
  void RebuildSlots();

  // Takes tile `tile` off the board to `place`; its slot becomes the empty one.
  void Lift(int tile, Point place);

  // Slides the tile next to the empty slot into it. A refused direction
  // changes nothing and gives nothing.
  std::optional<Move> SlideMove(int direction);

  void PlaceTile(int tile, Point place) { places_[tile] = place; }
  Point TilePlace(int tile) const { return places_[tile]; }
  Point SlotHome(int slot) const {
    return {slots_[slot].home_left, slots_[slot].home_top};
  }
  const TMap& Slot(int slot) const { return slots_[slot]; }
  int empty_slot() const { return empty_slot_; }
  int lifted_tile() const { return lifted_tile_; }
  int previous_direction() const { return previous_direction_; }

 private:
  std::array<Point, kTileCount> places_{};
  std::array<TMap, kTileCount> slots_{};
  int empty_slot_ = 0;
  int lifted_tile_ = 0;
  // Never reset between puzzles: the first move of a puzzle is never the
  // reverse of the last move of the one before.
  int previous_direction_ = 0;
};

}  // namespace mozaru
