/*
 * Keeps the tiles' places and the slot table in step during a scramble. RebuildSlots comes first,
 * Lift then opens the gap, and SlideMove shifts that gap one slot at a time.
 */
#include "model/board.h"

namespace mozaru {

// Slot 7 is column 1, row 3: direction 1 gives 11, direction 2 gives nothing.
std::optional<int> NeighbourSlot(int empty_slot, int direction) {
  const int column = empty_slot / 4;
  const int row = empty_slot % 4;
  switch (direction) {
    case 0:
      if (row == 0) return std::nullopt;
      return empty_slot - 1;
    case 1:
      if (column == 3) return std::nullopt;
      return empty_slot + 4;
    case 2:
      if (row == 3) return std::nullopt;
      return empty_slot + 1;
    case 3:
      if (column == 0) return std::nullopt;
      return empty_slot - 4;
    default:
      return std::nullopt;
  }
}

Board::Board(const std::array<Rect, kTileCount>& home_places) {
  for (int k = 0; k < kTileCount; ++k) places_[k] = home_places[k].origin();
  RebuildSlots();
}

// Tiles must stand at home here, or their stray places become the home places.
void Board::RebuildSlots() {
  for (int k = 0; k < kTileCount; ++k) {
    slots_[k] = {places_[k].left, places_[k].top, k};
  }
}

// Tile and slot numbers agree only just after a rebuild, so lift before sliding.
void Board::Lift(int tile, Point place) {
  places_[tile] = place;
  lifted_tile_ = tile;
  slots_[tile].occupant = -1;
  empty_slot_ = tile;
}

std::optional<Move> Board::SlideMove(int direction) {
  const std::optional<int> neighbour = NeighbourSlot(empty_slot_, direction);
  if (!neighbour) return std::nullopt;
  const int from = *neighbour;
  const int tile = slots_[from].occupant;
  // Needs the old empty slot, so it precedes the update below.
  places_[tile] = SlotHome(empty_slot_);
  slots_[empty_slot_].occupant = tile;
  empty_slot_ = from;
  slots_[from].occupant = -1;
  previous_direction_ = direction;
  return Move{tile, from};
}

}  // namespace mozaru
