#pragma once

#include <array>
#include <vector>

#include "model/builtin_idioms.h"
#include "model/generator.h"
#include "model/idiom_list.h"
#include "model/layout.h"

namespace mozaru {

enum class PuzzleCase { kBuiltIn, kUser, kMixed };
enum class IdiomSource { kBuiltIn, kUser };

struct SlateColumn {
  IdiomSource source = IdiomSource::kBuiltIn;
  int index = 0;  // in its own table
  IdiomEntry entry;
};

// The current puzzle's four idioms, column 0 leftmost.
struct Slate {
  PuzzleCase puzzle_case = PuzzleCase::kBuiltIn;
  std::array<SlateColumn, kColumnCount> columns;
};

// Draws each puzzle's four idioms without repetition: the user's first while
// four or more of them are left in the current pass, then the last one to
// three of them beside built-in ones, then built-in ones until that table is
// nearly used up, when both tables start a new pass.
class IdiomChooser {
 public:
  explicit IdiomChooser(IdiomList user_idioms = {});

  // Starts the user idioms over instead of moving on to the built-in table.
  // Takes effect only with at least one user idiom.
  void SetOnlyUserIdioms(bool on) { only_user_ = on && user_count() > 0; }

  Slate ChooseIdioms(Generator& generator);

  int user_count() const { return static_cast<int>(user_.size()); }
  int user_used_count() const { return user_used_count_; }
  int builtin_used_count() const { return builtin_used_count_; }
  bool only_user_idioms() const { return only_user_; }
  const IdiomList& user_idioms() const { return user_; }

 private:
  int PickBuiltIn(Generator& generator);
  int PickUser(Generator& generator);
  void ClearBuiltIn();
  void ClearUser();
  void PlaceBuiltIn(Slate& slate, int column, Generator& generator);
  void PlaceUser(Slate& slate, int column, Generator& generator);

  IdiomList user_;
  std::vector<bool> user_used_;
  int user_used_count_ = 0;
  std::array<bool, kBuiltInIdiomCount> builtin_used_{};
  int builtin_used_count_ = 0;
  bool only_user_ = false;
};

}  // namespace mozaru
