/*
 * Trims and splits text without copying: both functions hand back views into the caller's bytes,
 * which must outlive the results.
 */
#include "base/text.h"

namespace mozaru {

std::string_view Trim(std::string_view text, ByteOrderMark mark) {
  if (mark == ByteOrderMark::kBlank && text.starts_with("\xEF\xBB\xBF")) {
    text.remove_prefix(3);
  }
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::vector<TextLine> SplitLines(std::string_view text, LineEnds ends) {
  std::vector<TextLine> lines;
  const std::string_view stops = ends == LineEnds::kLineFeed ? "\n" : "\r\n";
  size_t start = 0;
  while (start < text.size()) {
    const size_t stop = text.find_first_of(stops, start);
    size_t content_end = stop == std::string_view::npos ? text.size() : stop;
    size_t next = content_end;
    if (stop != std::string_view::npos) {
      const bool crlf = text[stop] == '\r' && stop + 1 < text.size() &&
                        text[stop + 1] == '\n';
      next = stop + (crlf ? 2 : 1);
    }
    // In LF mode a CR before the LF, or one closing the text, moves from the content to the line
    // end: "ab\r\n" gives "ab" and "\r\n".
    if (ends == LineEnds::kLineFeed && content_end > start &&
        text[content_end - 1] == '\r') {
      --content_end;
    }
    lines.push_back({text.substr(start, content_end - start),
                     text.substr(content_end, next - content_end)});
    // A line end takes at least one byte, so next lies past start and the loop ends.
    start = next;
  }
  return lines;
}

}  // namespace mozaru
