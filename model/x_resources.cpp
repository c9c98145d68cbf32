/*
 * Turns resource text into lines, then resources, then list entries, each step working on the
 * positions of the one before. FindResources needs the lines that SplitLines made from the same
 * text, because it indexes the text with them. It joins continued lines into one value and records
 * where each byte came from, so an entry's value positions can be mapped back to the text through
 * `origin`. Nothing is kept between calls.
 */
#include "model/x_resources.h"

#include "base/text.h"

namespace mozaru::xresources {
namespace {

// The resource name before the colon names `name`, bare or with a class or
// a wildcard in front ("*programs", "XScreenSaver.programs").
bool NamesResource(std::string_view key, std::string_view name) {
  key = Trim(key);
  if (key == name) return true;
  // The longer size makes the index before the suffix valid; "myprograms" fails for "programs"
  // because 'y' stands there.
  return key.size() > name.size() && key.ends_with(name) &&
         (key[key.size() - name.size() - 1] == '*' ||
          key[key.size() - name.size() - 1] == '.');
}

}  // namespace

std::vector<Line> SplitLines(std::string_view text) {
  std::vector<Line> lines;
  for (const TextLine& split : mozaru::SplitLines(text, LineEnds::kLineFeed)) {
    Line line;
    line.begin = static_cast<size_t>(split.content.data() - text.data());
    line.end = line.begin + split.content.size();
    line.next = line.end + split.end.size();
    // Backslashes pair up from the end: "a\" continues, while "a\\" ends in an escaped backslash
    // and does not.
    size_t backslashes = 0;
    while (line.end - backslashes > line.begin &&
           text[line.end - backslashes - 1] == '\\') {
      ++backslashes;
    }
    line.continues = backslashes % 2 == 1;
    lines.push_back(line);
  }
  return lines;
}

std::vector<Resource> FindResources(std::string_view text,
                                    const std::vector<Line>& lines,
                                    std::string_view name) {
  std::vector<Resource> found;
  for (size_t i = 0; i < lines.size();) {
    const std::string_view line =
        text.substr(lines[i].begin, lines[i].end - lines[i].begin);
    const std::string_view start = Trim(line);
    size_t last = i;
    const bool comment =
        !start.empty() && (start.front() == '#' || start.front() == '!');
    if (!comment) {
      while (lines[last].continues && last + 1 < lines.size()) ++last;
    }
    // Only the first physical line is searched, so a colon in a continuation line names nothing.
    const size_t colon = line.find(':');
    if (!comment && colon != kNone &&
        NamesResource(line.substr(0, colon), name)) {
      Resource resource;
      resource.first = i;
      resource.last = last;
      resource.colon = lines[i].begin + colon;
      for (size_t k = i; k <= last; ++k) {
        const size_t from = k == i ? resource.colon + 1 : lines[k].begin;
        // The joining backslash is left out of the value, even on the file's last line, where
        // nothing follows to join.
        const size_t to = lines[k].continues ? lines[k].end - 1 : lines[k].end;
        for (size_t at = from; at < to; ++at) {
          resource.value += text[at];
          resource.origin.push_back(at);
        }
      }
      found.push_back(std::move(resource));
    }
    i = last + 1;
  }
  return found;
}

std::vector<Entry> SplitEntries(const std::string& value) {
  std::vector<Entry> entries;
  size_t start = 0;
  const auto add = [&](size_t end, size_t separator) {
    size_t first = start;
    size_t last = end;
    while (first < last && IsBlank(value[first])) ++first;
    while (last > first && IsBlank(value[last - 1])) --last;
    if (first == last) return;
    // `name_end` stays 0 unless a quote is found, which tells an unnamed entry from one named "".
    Entry entry{first, last, separator, 0, 0};
    size_t at = first;
    const auto skip_blanks = [&] {
      while (at < last && IsBlank(value[at])) ++at;
    };
    if (value[at] == '-') {
      entry.disabled = true;
      ++at;
      skip_blanks();
    }
    // A visual ("GL:", "default:") is one word that ends in a colon.
    size_t word = at;
    while (word < last && !IsBlank(value[word])) ++word;
    if (word > at + 1 && value[word - 1] == ':') {
      entry.visual = true;
      at = word;
      skip_blanks();
    }
    if (at < last && value[at] == '"') {
      const size_t quote = value.find('"', at + 1);
      entry.name = at + 1;
      // Without a closing quote inside this entry, the name takes the rest and the program is left
      // empty.
      entry.name_end = quote == kNone || quote >= last ? last : quote;
      at = quote == kNone || quote >= last ? last : quote + 1;
      skip_blanks();
    }
    entry.program = at;
    while (at < last && !IsBlank(value[at])) ++at;
    entry.program_end = at;
    entries.push_back(entry);
  };
  // Escapes are passed two characters at a time, so in "\\n" the second backslash is used up and
  // the 'n' separates nothing.
  for (size_t at = 0; at < value.size();) {
    if (value[at] == '\\' && at + 1 < value.size()) {
      if (value[at + 1] == 'n') {
        add(at, at + 2);
        start = at + 2;
      }
      at += 2;
    } else {
      ++at;
    }
  }
  // Text after the last separator is an entry without one; if it is blank, `add` drops it.
  add(value.size(), kNone);
  return entries;
}

// The view points into `resource.value`, so the resource must outlive it.
std::string_view ProgramOf(const Resource& resource, const Entry& entry) {
  return std::string_view(resource.value)
      .substr(entry.program, entry.program_end - entry.program);
}

std::string_view NameOf(const Resource& resource, const Entry& entry) {
  return std::string_view(resource.value)
      .substr(entry.name, entry.name_end - entry.name);
}

}  // namespace mozaru::xresources
