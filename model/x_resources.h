#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The text of an X resource file such as ~/.xscreensaver, read as
// xscreensaver reads it: physical lines, resources with their continuation
// lines joined, and the entries of a list resource. Positions refer to the
// text as it stands, so that an edit can change only the bytes it means to.
namespace mozaru::xresources {

inline constexpr size_t kNone = std::string_view::npos;

// One physical line: [begin, end) is its text without the line end, which
// runs to `next` ("\n", "\r\n", or nothing at the end of the file).
struct Line {
  size_t begin = 0;
  size_t end = 0;
  size_t next = 0;
  // The text ends with an odd number of backslashes: the last one joins the
  // next line to this one.
  bool continues = false;
};

// One resource: the lines from `first` to `last` and its value with the
// continuations taken out; origin[i] is where value[i] stands in the text.
struct Resource {
  size_t first = 0;
  size_t last = 0;
  size_t colon = 0;
  std::string value;
  std::vector<size_t> origin;
};

// One entry of the list, in value positions.
struct Entry {
  size_t first = 0;      // its first non-blank character
  size_t last = 0;       // just after its last non-blank character
  size_t separator = 0;  // just after its "\n", or kNone for the last
  size_t program = 0;    // the program word
  size_t program_end = 0;
  size_t name = 0;  // the name between the quotes, if it has one
  size_t name_end = 0;
  bool disabled = false;
  bool visual = false;
};

std::vector<Line> SplitLines(std::string_view text);

// Every resource called `name`, in the order of the file. A comment line
// ('#' or '!') starts no resource and continues none.
std::vector<Resource> FindResources(std::string_view text,
                                    const std::vector<Line>& lines,
                                    std::string_view name);

// The entries of a list resource's value, split at its "\n" separators.
std::vector<Entry> SplitEntries(const std::string& value);

std::string_view ProgramOf(const Resource& resource, const Entry& entry);
std::string_view NameOf(const Resource& resource, const Entry& entry);

}  // namespace mozaru::xresources
