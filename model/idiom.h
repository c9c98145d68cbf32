#pragma once

#include <string>
#include <string_view>

namespace mozaru {

// One idiom with its gloss and its reading. The idiom is four characters,
// one per tile of a board column, read from the top; a character outside the
// BMP is a surrogate pair, two UTF-16 code units.
struct IdiomEntry {
  std::u16string idiom;
  std::u16string meaning;
  std::u16string reading;

  bool operator==(const IdiomEntry&) const = default;
};

// A view of an entry of a constant table.
struct IdiomView {
  std::u16string_view idiom;
  std::u16string_view meaning;
  std::u16string_view reading;

  IdiomEntry ToEntry() const {
    return {std::u16string(idiom), std::u16string(meaning),
            std::u16string(reading)};
  }
};

}  // namespace mozaru
