#include "model/user_idioms.h"

#include <iconv.h>

#include <cerrno>
#include <optional>

#include "base/utf.h"

namespace mozaru {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr char16_t kReplacement = u'\uFFFD';

// Walks the text one line at a time, so that a file of millions of short
// lines never needs a table of them all.
class LineReader {
 public:
  explicit LineReader(std::string_view text) : text_(text) {}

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

// Decodes text already found valid by IsValidUtf8.
std::u16string DecodeUtf8(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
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
      out += static_cast<char16_t>(cp);
    } else {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    }
  }
  return out;
}

// Code page 932 through glibc's iconv, one handle for the whole file. Bytes
// it cannot map become U+FFFD one at a time, so a damaged file still yields
// every line it can.
class Cp932Decoder {
 public:
  Cp932Decoder() : cd_(iconv_open("UTF-16LE", "CP932")) {}
  ~Cp932Decoder() {
    if (Usable()) iconv_close(cd_);
  }
  Cp932Decoder(const Cp932Decoder&) = delete;
  Cp932Decoder& operator=(const Cp932Decoder&) = delete;

  std::u16string Decode(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    if (!Usable()) return DecodeAsciiOnly(text);
    // Each byte maps to at most one UTF-16 code unit, so one pass of the
    // buffer nearly always suffices.
    if (buffer_.size() < text.size() * 2 + 8)
      buffer_.resize(text.size() * 2 + 8);
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(text.data());
    size_t in_left = text.size();
    while (in_left > 0) {
      char* dst = buffer_.data();
      size_t dst_left = buffer_.size();
      const size_t result = iconv(cd_, &in, &in_left, &dst, &dst_left);
      const int error = errno;
      AppendUtf16Le(buffer_.data(), dst, out);
      if (result != static_cast<size_t>(-1) || error == E2BIG) continue;
      // An invalid or cut-off sequence: give up its first byte only, so a
      // stray lead byte does not swallow the character after it.
      out += kReplacement;
      ++in;
      --in_left;
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }
    return out;
  }

 private:
  bool Usable() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  static void AppendUtf16Le(const char* begin, const char* end,
                            std::u16string& out) {
    for (const char* p = begin; p + 1 < end; p += 2) {
      out += static_cast<char16_t>(static_cast<unsigned char>(p[0]) |
                                   (static_cast<unsigned char>(p[1]) << 8));
    }
  }

  // Without the converter (a system missing its gconv modules) the ASCII
  // part of each line is still right.
  static std::u16string DecodeAsciiOnly(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (const char c : text) {
      const auto byte = static_cast<unsigned char>(c);
      out += byte < 0x80 ? static_cast<char16_t>(byte) : kReplacement;
    }
    return out;
  }

  iconv_t cd_;
  std::string buffer_;
};

// The converter is opened only for a file that needs it.
class LineDecoder {
 public:
  explicit LineDecoder(TextEncoding encoding) {
    if (encoding == TextEncoding::kCp932) cp932_.emplace();
  }

  std::u16string operator()(std::string_view line) {
    return cp932_ ? cp932_->Decode(line) : DecodeUtf8(line);
  }

 private:
  std::optional<Cp932Decoder> cp932_;
};

// A tile shows one character, so the idiom's length counts characters: a
// character outside the BMP, which only a UTF-8 file can hold, is one
// character in two code units. A code page 932 line never holds a surrogate,
// so for it this is its length in code units, as it always was.
size_t IdiomLength(std::u16string_view idiom) { return CharacterCount(idiom); }

}  // namespace

UserIdiomFile ParseUserIdioms(std::string_view bytes) {
  UserIdiomFile file;
  std::string_view text = bytes.substr(0, bytes.find('\0'));
  if (text.starts_with(kUtf8Bom) && IsValidUtf8(text.substr(kUtf8Bom.size()))) {
    file.encoding = TextEncoding::kUtf8WithBom;
    text.remove_prefix(kUtf8Bom.size());
  } else if (IsValidUtf8(text)) {
    file.encoding = TextEncoding::kUtf8;
  } else {
    file.encoding = TextEncoding::kCp932;
  }

  LineDecoder decode(file.encoding);
  LineReader reader(text);
  std::string_view lines[3];
  for (;;) {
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
    std::u16string idiom = decode(lines[0]);
    const auto length = static_cast<int64_t>(IdiomLength(idiom));
    if (length == 4) {
      file.idioms.push_back(
          {std::move(idiom), decode(lines[1]), decode(lines[2])});
      file.idiom_lines.push_back(idiom_line);
    } else {
      ++file.skipped_count;
      if (file.skipped.size() < kSkippedGroupDetails) {
        file.skipped.push_back({idiom_line, length, std::move(idiom)});
      }
    }
  }
  return file;
}

std::string UserIdiomPath(const std::string& data_folder) {
  return data_folder + "jukugo.txt";
}

}  // namespace mozaru
