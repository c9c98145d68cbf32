/*
 * Converts UTF-16 to UTF-8 and finds character boundaries in both. The UTF-16 functions rest on
 * CharacterUnits, which decides whether a surrogate pair starts at an index, so that conversion,
 * counting and slicing agree on what one character is. The UTF-8 functions work on bytes alone and
 * keep no state.
 */
#include "base/utf.h"

namespace mozaru {
namespace {

void AppendCodePoint(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  // One code unit gives at most three bytes, and a pair gives four for its two units, so the
  // string does not grow again.
  out.reserve(text.size() * 3);
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t u = text[i];
    if (CharacterUnits(text, i) == 2) {
      // For D83D DE00 this is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      const char32_t cp = 0x10000 +
                          ((static_cast<char32_t>(u) - 0xD800) << 10) +
                          (static_cast<char32_t>(text[i + 1]) - 0xDC00);
      AppendCodePoint(out, cp);
      // Steps over the low surrogate, which would otherwise come round again as an unpaired one.
      ++i;
    } else if (IsSurrogate(u)) {
      AppendCodePoint(out, 0xFFFD);
    } else {
      AppendCodePoint(out, u);
    }
  }
  return out;
}

size_t CharacterUnits(std::u16string_view text, size_t index) {
  if (index >= text.size()) return 0;
  const bool pair = IsHighSurrogate(text[index]) && index + 1 < text.size() &&
                    IsLowSurrogate(text[index + 1]);
  return pair ? 2 : 1;
}

size_t CharacterCount(std::u16string_view text) {
  size_t count = 0;
  for (size_t i = 0; i < text.size(); i += CharacterUnits(text, i)) ++count;
  return count;
}

size_t CharacterOffset(std::u16string_view text, size_t n) {
  size_t offset = 0;
  for (; n > 0 && offset < text.size(); --n) {
    // Inside the text a character has at least one unit, so the offset moves on each pass.
    offset += CharacterUnits(text, offset);
  }
  return offset;
}

std::u16string_view CharacterAt(std::u16string_view text, size_t n) {
  const size_t offset = CharacterOffset(text, n);
  return text.substr(offset, CharacterUnits(text, offset));
}

// The length of the well-formed UTF-8 sequence that starts at `i`, or 0
// when the bytes there are not one.
size_t Utf8SequenceLength(std::string_view text, size_t i) {
  // Reads 0 past the end, which is no continuation byte, so a sequence cut short fails the checks
  // below. The index itself must lie inside the text, as a lead of 0 counts as a one-byte
  // sequence.
  const auto at = [&](size_t k) -> unsigned {
    return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0;
  };
  const unsigned lead = at(0);
  if (lead < 0x80) return 1;
  size_t length = 0;
  // The second byte's range narrows after four lead bytes: E0 80 would begin an overlong form, and
  // ED A0 a surrogate.
  unsigned low = 0x80;
  unsigned high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (at(1) < low || at(1) > high) return 0;
  for (size_t k = 2; k < length; ++k) {
    if ((at(k) & 0xC0) != 0x80) return 0;
  }
  return length;
}

std::string_view WholeLines(std::string_view text) {
  const size_t last = text.find_last_of("\r\n");
  return last == std::string_view::npos ? std::string_view()
                                        : text.substr(0, last + 1);
}

}  // namespace mozaru
