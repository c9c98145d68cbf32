#include "model/user_idioms.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/utf.h"

namespace mozaru {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Walks the text one line at a time, so that a file of millions of short
// lines never needs a table of them all.
class LineReader {
 public:
  explicit LineReader(std::string_view text) : text_(text) {}

  size_t position() const { return pos_; }

  bool Next(std::string_view& line) {
    if (pos_ >= text_.size()) return false;
    size_t end = pos_;
    while (end < text_.size() && text_[end] != '\n' && text_[end] != '\r') {
      ++end;
    }
    line = text_.substr(pos_, end - pos_);
    pos_ = end;
    if (pos_ < text_.size()) {
      const bool crlf = text_[pos_] == '\r' && pos_ + 1 < text_.size() &&
                        text_[pos_ + 1] == '\n';
      pos_ += crlf ? 2 : 1;
    }
    return true;
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

// A file that passes decodes to well-formed UTF-16.
bool IsValidUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const size_t length = Utf8SequenceLength(text, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

// Decodes text already found valid by IsValidUtf8 into `out`, which has
// room for a code unit a byte, and returns the end of what it wrote.
char16_t* DecodeUtf8(std::string_view text, char16_t* out) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = p + text.size();
  while (p < end) {
    const unsigned char b = *p;
    char32_t cp;
    if (b < 0x80) {
      cp = b;
      p += 1;
    } else if (b < 0xE0) {
      cp = (char32_t{b & 0x1Fu} << 6) | (p[1] & 0x3Fu);
      p += 2;
    } else if (b < 0xF0) {
      cp = (char32_t{b & 0x0Fu} << 12) | (char32_t{p[1] & 0x3Fu} << 6) |
           (p[2] & 0x3Fu);
      p += 3;
    } else {
      cp = (char32_t{b & 0x07u} << 18) | (char32_t{p[1] & 0x3Fu} << 12) |
           (char32_t{p[2] & 0x3Fu} << 6) | (p[3] & 0x3Fu);
      p += 4;
    }
    if (cp < 0x10000) {
      *out++ = static_cast<char16_t>(cp);
    } else {
      cp -= 0x10000;
      *out++ = static_cast<char16_t>(0xD800 + (cp >> 10));
      *out++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    }
  }
  return out;
}

// The code page's table is asked for only when a file needs it.
class LineDecoder {
 public:
  LineDecoder(TextEncoding encoding, const Cp932Source& cp932)
      : cp932_(encoding == TextEncoding::kCp932 ? &cp932() : nullptr) {}

  // Decodes `line` into `out`, which has room for a code unit a byte, and
  // returns the number of code units written.
  size_t operator()(std::string_view line, char16_t* out) const {
    return (cp932_ ? cp932_->Decode(line, out) : DecodeUtf8(line, out)) - out;
  }

 private:
  const Cp932Table* cp932_;
};

// How many bytes of one value, of each eight in a word, equal `byte`, as
// one count in each byte of the result (0 or 1).
uint64_t MatchesIn(uint64_t word, uint64_t byte) {
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  const uint64_t x = word ^ (byte * 0x0101010101010101ull);
  // The top bit of a byte ends up clear only where x's byte is 0.
  return (~(((x & kLow7) + kLow7) | x) >> 7) & 0x0101010101010101ull;
}

uint64_t SumOfBytes(uint64_t counts) {
  return (counts * 0x0101010101010101ull) >> 56;
}

// The text before the first NUL, and the most groups it can hold, so that
// the lists are allocated once: growing them by doubling would copy them
// again and again and leave up to half of their room unused. Both come
// from one pass, a cache-sized piece at a time, since the file is read
// from memory once more by the parser and each pass over a file of a
// hundred megabytes costs as much as a good part of the parsing.
struct TextExtent {
  std::string_view text;
  size_t most_groups = 0;
};

TextExtent ExtentOf(std::string_view bytes) {
  constexpr size_t kPiece = 32 << 10;
  size_t line_feeds = 0;
  size_t returns = 0;
  size_t end = 0;
  while (end < bytes.size()) {
    std::string_view piece = bytes.substr(end, kPiece);
    const size_t nul = piece.find('\0');
    const bool last = nul != std::string_view::npos;
    if (last) piece = piece.substr(0, nul);
    size_t i = 0;
    // Counted eight bytes at a time, in byte-wide counters that are summed
    // before they can reach 256.
    while (piece.size() - i >= 8) {
      uint64_t feeds = 0;
      uint64_t crs = 0;
      for (int round = 0; round < 255 && piece.size() - i >= 8;
           ++round, i += 8) {
        uint64_t word;
        std::memcpy(&word, piece.data() + i, 8);
        feeds += MatchesIn(word, '\n');
        crs += MatchesIn(word, '\r');
      }
      line_feeds += SumOfBytes(feeds);
      returns += SumOfBytes(crs);
    }
    for (; i < piece.size(); ++i) {
      line_feeds += piece[i] == '\n';
      returns += piece[i] == '\r';
    }
    end += piece.size();
    if (last) break;
  }
  return {bytes.substr(0, end), (std::max(line_feeds, returns) + 1) / 3};
}

}  // namespace

UserIdiomFile ParseUserIdioms(std::string_view bytes, const Cp932Source& cp932,
                              const BytesDone& done_before) {
  UserIdiomFile file;
  const TextExtent extent = ExtentOf(bytes);
  std::string_view text = extent.text;
  if (text.size() < bytes.size()) file.text_end = TextEnd::kNulByte;
  file.text_bytes = static_cast<int64_t>(text.size());
  file.file_bytes = static_cast<int64_t>(bytes.size());
  if (text.starts_with(kUtf8Bom) && IsValidUtf8(text.substr(kUtf8Bom.size()))) {
    file.encoding = TextEncoding::kUtf8WithBom;
    text.remove_prefix(kUtf8Bom.size());
  } else if (IsValidUtf8(text)) {
    file.encoding = TextEncoding::kUtf8;
  } else {
    file.encoding = TextEncoding::kCp932;
  }

  LineDecoder decode(file.encoding, cp932);
  LineReader reader(text);
  const size_t most_groups = extent.most_groups;
  file.idioms.Reserve(most_groups, text.size());
  file.idiom_lines.reserve(most_groups);
  // Told in steps of this many bytes, so that handing them back costs
  // little beside the parsing.
  constexpr size_t kDoneStep = size_t{4} << 20;
  const size_t text_start = static_cast<size_t>(text.data() - bytes.data());
  size_t next_done = kDoneStep;
  std::string_view lines[3];
  for (;;) {
    if (done_before && reader.position() >= next_done) {
      done_before(text_start + reader.position());
      next_done = reader.position() + kDoneStep;
    }
    int got = 0;
    while (got < 3 && reader.Next(lines[got])) ++got;
    file.line_count += got;
    if (got < 3) {
      file.dropped_tail = got;
      for (int i = 0; i < got; ++i) {
        if (!lines[i].empty()) file.dropped_text = true;
      }
      break;
    }
    const int64_t idiom_line = file.line_count - 2;
    // The lines are decoded where the entry's text goes, so that nothing
    // is copied; a skipped idiom is overwritten by the next one.
    file.idioms.MakeRoom(lines[0].size() + lines[1].size() + lines[2].size());
    char16_t* const out = file.idioms.Unwritten();
    const size_t idiom_units = decode(lines[0], out);
    const std::u16string_view idiom(out, idiom_units);
    // A tile shows one character, so the idiom's length counts characters:
    // a character outside the BMP, which only a UTF-8 file can hold, is one
    // character in two code units.
    const auto length = static_cast<int64_t>(CharacterCount(idiom));
    if (length == 4) {
      const size_t meaning_units = decode(lines[1], out + idiom_units);
      const size_t reading_units =
          decode(lines[2], out + idiom_units + meaning_units);
      file.idioms.Commit(idiom_units, meaning_units, reading_units);
      file.idiom_lines.push_back(idiom_line);
    } else {
      ++file.skipped_count;
      if (file.skipped.size() < kSkippedGroupDetails) {
        file.skipped.push_back({idiom_line, length, std::u16string(idiom)});
      }
    }
  }
  return file;
}

std::string UserIdiomPath(const std::string& data_folder) {
  return data_folder + "jukugo.txt";
}

}  // namespace mozaru
