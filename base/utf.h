#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace mozaru {

// UTF-16 lives in the model; UTF-8 only at the edges (files, terminals,
// drawing). Unpaired surrogates become U+FFFD rather than invalid UTF-8.
std::string Utf16ToUtf8(std::u16string_view text);

// The length of the well-formed UTF-8 sequence that starts at `i`, or 0
// when the bytes there are not one. Strict: no overlong forms, no
// surrogates, nothing past U+10FFFF.
size_t Utf8SequenceLength(std::string_view text, size_t i);

// The text up to and with its last line end (LF or CR), so that text cut at
// a size limit loses its broken last line rather than keep half of it;
// empty when no line ends in it.
std::string_view WholeLines(std::string_view text);

constexpr bool IsHighSurrogate(char16_t u) {
  return u >= 0xD800 && u <= 0xDBFF;
}
constexpr bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }
constexpr bool IsSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDFFF; }

// A character here is a code point: a surrogate pair is one character, and
// so is every other code unit, an unpaired surrogate included. Text read
// from a UTF-8 file holds pairs for the characters outside the BMP, and a
// tile or a cell of a strip shows a whole one.

// The number of code units of the character that starts at `index`: 2 for a
// surrogate pair, 1 otherwise, 0 at or past the end.
size_t CharacterUnits(std::u16string_view text, size_t index);

size_t CharacterCount(std::u16string_view text);

// The code unit offset at which character `n` (from 0) starts; the text's
// size when it has no more than `n` characters.
size_t CharacterOffset(std::u16string_view text, size_t n);

// Character `n` (from 0) as a view into `text`; empty when there is none.
std::u16string_view CharacterAt(std::u16string_view text, size_t n);

}  // namespace mozaru
