/*
 * Fills a puzzle's four columns by drawing random indexes and redrawing those already used.
 * ChooseIdioms decides from the used counts which table serves which column, and clears the marks
 * when a pass ends. Marks and counts must change together, as the counts alone tell whether a
 * redraw can still succeed.
 */
#include "model/chooser.h"

#include <utility>

namespace mozaru {
namespace {

// A pass over the built-in table ends once fewer than four entries are left.
constexpr int kBuiltInPassEnd = kBuiltInIdiomCount - 3;

}  // namespace

// The list is declared before its marks, so its size is read after the move into it.
IdiomChooser::IdiomChooser(IdiomList user_idioms)
    : user_(std::move(user_idioms)), user_used_(user_.size(), false) {}

// Would loop for ever with no unused entry left; ChooseIdioms sees to it that one remains.
int IdiomChooser::PickBuiltIn(Generator& generator) {
  for (;;) {
    const int r = generator.Draw(kBuiltInIdiomCount);
    if (builtin_used_[r]) continue;
    builtin_used_[r] = true;
    ++builtin_used_count_;
    return r;
  }
}

int IdiomChooser::PickUser(Generator& generator) {
  for (;;) {
    const int r = generator.Draw(user_count());
    if (user_used_[r]) continue;
    user_used_[r] = true;
    ++user_used_count_;
    return r;
  }
}

void IdiomChooser::ClearBuiltIn() {
  builtin_used_.fill(false);
  builtin_used_count_ = 0;
}

void IdiomChooser::ClearUser() {
  user_used_.assign(user_.size(), false);
  user_used_count_ = 0;
}

void IdiomChooser::PlaceBuiltIn(Slate& slate, int column,
                                Generator& generator) {
  const int index = PickBuiltIn(generator);
  slate.columns[column] = {IdiomSource::kBuiltIn, index,
                           BuiltInIdioms()[index].ToEntry()};
}

void IdiomChooser::PlaceUser(Slate& slate, int column, Generator& generator) {
  const int index = PickUser(generator);
  slate.columns[column] = {IdiomSource::kUser, index, user_[index].ToEntry()};
}

// Six user idioms, setting off: the first puzzle takes four, the second the last two and two
// built-in ones. Built-in puzzles then raise that count from 2 by fours to 150, reaching the limit
// of 147, and both passes restart.
Slate IdiomChooser::ChooseIdioms(Generator& generator) {
  Slate slate;
  const int user_total = user_count();
  if (user_total <= 0 || user_used_count_ >= user_total) {
    slate.puzzle_case = PuzzleCase::kBuiltIn;
    for (int c = 0; c < kColumnCount; ++c) PlaceBuiltIn(slate, c, generator);
    if (builtin_used_count_ >= kBuiltInPassEnd) {
      ClearBuiltIn();
      ClearUser();
    }
  } else if (user_used_count_ < user_total - 3) {
    slate.puzzle_case = PuzzleCase::kUser;
    for (int c = 0; c < kColumnCount; ++c) PlaceUser(slate, c, generator);
    // Restarting with fewer than four left avoids a mixed puzzle next time.
    if (only_user_ && user_used_count_ >= user_total - 3) ClearUser();
  } else {
    slate.puzzle_case = PuzzleCase::kMixed;
    const int left = user_total - user_used_count_;
    for (int c = 0; c < left; ++c) PlaceUser(slate, c, generator);
    for (int c = left; c < kColumnCount; ++c) PlaceBuiltIn(slate, c, generator);
    if (only_user_) {
      ClearUser();
      ClearBuiltIn();
    }
  }
  return slate;
}

}  // namespace mozaru
