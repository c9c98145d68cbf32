#include "model/xscreensaver_programs.h"

#include <cstddef>
#include <vector>

#include "base/text.h"
#include "model/x_resources.h"

namespace mozaru {
namespace {

using xresources::Entry;
using xresources::FindResources;
using xresources::kNone;
using xresources::Line;
using xresources::NameOf;
using xresources::ProgramOf;
using xresources::Resource;
using xresources::SplitEntries;
using xresources::SplitLines;

// How the installer names the puzzle in xscreensaver-settings' list; when
// an entry of someone else's has the name, ours gets a number after it.
constexpr std::string_view kEntryName = "Mozaru Saver";

// Put before the stock list that a file without any list gets, so that the
// unregister can tell that list from one of the user's.
constexpr std::string_view kAddedListComment =
    "# Added by the Mozaru saver: xscreensaver's own list of savers with the\n"
    "# kanji puzzle at its end.\n";

constexpr std::string_view kNewFileComment =
    "# Made by MozaruSaverSetUp: xscreensaver's own list of savers with the\n"
    "# kanji puzzle added at its end. xscreensaver-settings may rewrite this\n"
    "# file as it likes.\n";

// "Mozaru Saver", or that and a number: a name the registration gives.
bool IsOurName(std::string_view name) {
  if (!name.starts_with(kEntryName)) return false;
  const std::string_view rest = name.substr(kEntryName.size());
  if (rest.empty()) return true;
  return rest.size() > 1 && rest.front() == ' ' && rest[1] != '0' &&
         rest.substr(1).find_first_not_of("0123456789") == kNone;
}

// The entry as the registration writes it, whatever blanks and lines
// xscreensaver-settings has put between its words since, and enabled or
// not. An entry for the module with options or a name of the user's own is
// the user's, which the unregister leaves.
bool IsOurEntry(const Resource& resource, const Entry& entry,
                std::string_view module_path) {
  if (entry.visual || entry.name_end == 0 ||
      ProgramOf(resource, entry) != module_path ||
      !IsOurName(NameOf(resource, entry))) {
    return false;
  }
  return Trim(std::string_view(resource.value)
                  .substr(entry.program_end, entry.last - entry.program_end)) ==
         "--root";
}

// An absolute path to a program called mozaru-xscreensaver: the module,
// installed by someone.
bool IsModuleProgram(std::string_view program) {
  return program.size() > kModuleProgram.size() + 1 && program.front() == '/' &&
         program.ends_with(kModuleProgram) &&
         program[program.size() - kModuleProgram.size() - 1] == '/';
}

// The module in a folder of the installer's: an entry that an earlier
// install made, which the next install may point at its own copy. A module
// anywhere else is a build the user put there and listed themselves.
bool IsEarlierInstall(std::string_view program) {
  constexpr std::string_view kInstallFolder = "/mozaru-saver/";
  return IsModuleProgram(program) &&
         program.substr(0, program.size() - kModuleProgram.size())
             .ends_with(kInstallFolder);
}

// The line end that the resource's own lines use, for lines added to it.
std::string_view LineEnd(std::string_view text, const Line& line) {
  if (line.next > line.end && text[line.end] == '\r') return "\r\n";
  return "\n";
}

std::string EntryText(std::string_view module_path, std::string_view name) {
  return "\t\t\"" + std::string(name) + "\"  " + std::string(module_path) +
         " --root\t\\n";
}

struct Parsed {
  std::vector<Line> lines;
  std::optional<Resource> programs;
  std::vector<Entry> entries;
};

Result<Parsed> Parse(std::string_view file, std::string_view name) {
  if (file.find('\0') != kNone) {
    return Error{"it holds a NUL byte, so it is no text file"};
  }
  Parsed parsed;
  parsed.lines = SplitLines(file);
  std::vector<Resource> resources = FindResources(file, parsed.lines, name);
  if (resources.size() > 1) {
    return Error{"it has more than one programs list"};
  }
  if (resources.size() == 1) {
    parsed.programs = std::move(resources.front());
    parsed.entries = SplitEntries(parsed.programs->value);
  }
  return parsed;
}

// The first name of ours that no entry of the list has.
std::string FreeName(const Parsed& parsed) {
  std::string name(kEntryName);
  for (int number = 2;; ++number) {
    bool taken = false;
    for (const Entry& entry : parsed.entries) {
      taken = taken || NameOf(*parsed.programs, entry) == name;
    }
    if (!taken) return name;
    name = std::string(kEntryName) + " " + std::to_string(number);
  }
}

// Where our entry goes in after the list's last entry, and what goes in.
// Each of the three shapes is one that RemoveExactly() recognises, so that
// the unregister takes out these bytes and no others: after the colon of an
// empty list; after the "\n" that ends the last entry; or, when the last
// entry has none, on a line of ours that starts with that "\n".
std::pair<size_t, std::string> Appended(std::string_view file,
                                        const Parsed& parsed,
                                        std::string_view module_path) {
  const Resource& programs = *parsed.programs;
  const std::string eol(LineEnd(file, parsed.lines[programs.first]));
  const std::string entry = EntryText(module_path, FreeName(parsed));
  if (parsed.entries.empty()) {
    return {programs.colon + 1, "\t\\" + eol + entry};
  }
  const Entry& last = parsed.entries.back();
  if (last.separator != kNone) {
    return {programs.origin[last.separator - 1] + 1, "\\" + eol + entry};
  }
  return {programs.origin[last.last - 1] + 1, "\\" + eol + "\\n" + entry};
}

// The line end just before `at`, or nothing.
size_t LineEndBefore(std::string_view file, size_t at) {
  if (at < 1 || file[at - 1] != '\n') return 0;
  return at >= 2 && file[at - 2] == '\r' ? 2 : 1;
}

// Takes out our entry in one of the shapes Appended() writes, and exactly
// the bytes it added; nothing when the text around it is no longer that.
std::optional<std::string> RemoveExactly(std::string_view file,
                                         const Parsed& parsed,
                                         const Entry& entry,
                                         std::string_view module_path) {
  const Resource& programs = *parsed.programs;
  const std::string text = EntryText(module_path, NameOf(programs, entry));
  const size_t quote = programs.origin[entry.first];
  if (entry.disabled || quote < 2) return std::nullopt;
  const size_t line = quote - 2;
  if (file.substr(line, text.size()) != text) return std::nullopt;
  const size_t end = line + text.size();
  // A line of ours that starts with the "\n" the entry before lacked.
  const bool own_separator = line >= 2 && file.substr(line - 2, 2) == "\\n";
  const size_t line_start = own_separator ? line - 2 : line;
  const size_t eol = LineEndBefore(file, line_start);
  if (eol == 0 || line_start < eol + 1 || file[line_start - eol - 1] != '\\') {
    return std::nullopt;
  }
  const size_t backslash = line_start - eol - 1;
  size_t begin = backslash;
  if (!own_separator && backslash == programs.colon + 2 &&
      file[backslash - 1] == '\t') {
    begin = backslash - 1;  // the list was empty
  } else if (!own_separator &&
             (backslash < 2 || file.substr(backslash - 2, 2) != "\\n")) {
    return std::nullopt;
  }
  std::string result(file);
  result.erase(begin, end - begin);
  return result;
}

// The original text between two value positions, when no continuation lies
// inside it.
std::optional<std::pair<size_t, size_t>> Span(const Resource& resource,
                                              size_t from, size_t to) {
  const size_t begin = resource.origin[from];
  const size_t end = resource.origin[to - 1] + 1;
  if (end - begin != to - from) return std::nullopt;
  return std::make_pair(begin, end);
}

// Takes one entry out of the text. An entry that had its lines to itself
// goes with them; when it ended the list, the line before it no longer
// continues.
std::string WithoutEntry(std::string_view file, const Parsed& parsed,
                         const Entry& entry) {
  const Resource& programs = *parsed.programs;
  const size_t begin = programs.origin[entry.first];
  const size_t stop = entry.separator != kNone ? entry.separator : entry.last;
  size_t end = programs.origin[stop - 1] + 1;
  while (end < file.size() && IsBlank(file[end])) ++end;

  const auto line_of = [&](size_t position) {
    size_t line = programs.first;
    while (parsed.lines[line].next <= position) ++line;
    return line;
  };
  const size_t first_line = line_of(begin);
  const size_t last_line = line_of(end - 1);
  const Line& head = parsed.lines[first_line];
  const Line& tail = parsed.lines[last_line];
  const bool alone_before =
      Trim(file.substr(head.begin, begin - head.begin)).empty();
  const std::string_view after = file.substr(end, tail.end - end);
  const bool alone_after = after.empty() || after == "\\";
  std::string text(file);
  if (alone_before && alone_after && first_line > programs.first) {
    text.erase(head.begin, tail.next - head.begin);
    if (after.empty()) {
      // The line before continued into the removed ones; now it must end
      // the list, or the resource would run on into whatever follows.
      const Line& before = parsed.lines[first_line - 1];
      if (before.continues) text.erase(before.end - 1, 1);
    }
    return text;
  }
  text.erase(begin, end - begin);
  return text;
}

// The text of the resource `name` in `source`, from its colon to the end of
// its last line, line end included.
std::optional<std::string> ResourceText(std::string_view source,
                                        std::string_view name) {
  const std::vector<Line> lines = SplitLines(source);
  const std::vector<Resource> found = FindResources(source, lines, name);
  if (found.empty()) return std::nullopt;
  const Resource& resource = found.back();
  std::string text(
      source.substr(resource.colon, lines[resource.last].end - resource.colon));
  text += LineEnd(source, lines[resource.last]);
  return text;
}

// What a file without any list gets before its first line: the stock list
// with our entry at its end.
std::optional<std::string> AddedList(std::string_view app_defaults,
                                     std::string_view module_path);

Result<std::string> NewPreferencesWithoutModule(std::string_view app_defaults) {
  const std::optional<std::string> programs =
      ResourceText(app_defaults, "programs");
  if (!programs) {
    return Error{"xscreensaver's app-defaults have no programs list"};
  }
  std::string text(kNewFileComment);
  // With no timeout of its own in the file, xscreensaver 6 blanks after ten
  // hours, while its settings dialog shows the ten minutes of the
  // app-defaults. The stock line makes the daemon do what the dialog shows,
  // which is also what the dialog writes the first time it saves.
  if (const std::optional<std::string> timeout =
          ResourceText(app_defaults, "timeout")) {
    text += "timeout" + *timeout;
  }
  text += "programs" + *programs;
  return text;
}

std::optional<std::string> AddedList(std::string_view app_defaults,
                                     std::string_view module_path) {
  const std::optional<std::string> stock =
      ResourceText(app_defaults, "programs");
  if (!stock) return std::nullopt;
  Result<ProgramsEdit> added =
      AddModuleEntry("programs" + *stock, module_path, std::nullopt);
  if (!added) return std::nullopt;
  return std::string(kAddedListComment) + added->text;
}

}  // namespace

bool IsListablePath(std::string_view module_path) {
  if (module_path.empty() || module_path.front() != '/') return false;
  constexpr std::string_view kSpecial = " \t\"'\\$`;&|<>()*?[]{}~!#%^=";
  for (const char c : module_path) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f ||
        kSpecial.find(c) != kNone) {
      return false;
    }
  }
  return true;
}

Result<ProgramsEdit> AddModuleEntry(
    std::string_view file, std::string_view module_path,
    std::optional<std::string_view> app_defaults) {
  if (!IsListablePath(module_path)) {
    return Error{"the path " + std::string(module_path) +
                 " holds characters that xscreensaver would split"};
  }
  Result<Parsed> parsed = Parse(file, "programs");
  if (!parsed) return parsed.error();
  if (!parsed->programs) {
    if (!app_defaults) {
      return Error{"it has no programs list and no stock list is known"};
    }
    const std::optional<std::string> added =
        AddedList(*app_defaults, module_path);
    if (!added) {
      return Error{"xscreensaver's app-defaults have no programs list"};
    }
    // Before the file's own lines, which then stay exactly as they were,
    // however the file ends.
    return ProgramsEdit{*added + std::string(file), ProgramsChange::kAdded};
  }
  const Resource& programs = *parsed->programs;
  for (const Entry& entry : parsed->entries) {
    if (ProgramOf(programs, entry) == module_path) {
      return ProgramsEdit{std::string(file), ProgramsChange::kNone};
    }
  }
  // An earlier install's entry is taken over only by another install of the
  // same kind: the package's module beside a per-user install is a second
  // copy, and pointing the user's entry at it would lose that entry when
  // the package's is unregistered.
  for (const Entry& entry :
       IsEarlierInstall(module_path) ? parsed->entries : std::vector<Entry>{}) {
    if (!IsEarlierInstall(ProgramOf(programs, entry))) continue;
    const auto span = Span(programs, entry.program, entry.program_end);
    if (!span) return Error{"an earlier entry of ours is split over lines"};
    std::string text(file);
    text.replace(span->first, span->second - span->first, module_path);
    return ProgramsEdit{std::move(text), ProgramsChange::kMoved};
  }
  const auto [at, inserted] = Appended(file, *parsed, module_path);
  std::string text(file);
  text.insert(at, inserted);
  return ProgramsEdit{std::move(text), ProgramsChange::kAdded};
}

Result<ProgramsEdit> RemoveModuleEntry(
    std::string_view file, std::string_view module_path,
    std::optional<std::string_view> app_defaults) {
  MOZARU_TRY(Parse(file, "programs"));
  // The stock list that the register put before a file without a list goes
  // as a whole while nobody changed it.
  if (app_defaults) {
    const std::optional<std::string> added =
        AddedList(*app_defaults, module_path);
    if (added && file.starts_with(*added)) {
      return ProgramsEdit{std::string(file.substr(added->size())),
                          ProgramsChange::kRemoved};
    }
  }
  std::string text(file);
  ProgramsChange change = ProgramsChange::kNone;
  // One entry at a time, the last first, each on a fresh reading of the
  // text, so that no position goes stale.
  for (;;) {
    Result<Parsed> parsed = Parse(text, "programs");
    if (!parsed) return parsed.error();
    if (!parsed->programs) break;
    const Entry* ours = nullptr;
    for (const Entry& entry : parsed->entries) {
      if (IsOurEntry(*parsed->programs, entry, module_path)) ours = &entry;
    }
    if (ours == nullptr) break;
    // Byte for byte what the register added, where it is still as written;
    // else (xscreensaver-settings rewrote the list) the entry and the lines
    // it had to itself.
    std::optional<std::string> exact =
        RemoveExactly(text, *parsed, *ours, module_path);
    text = exact ? std::move(*exact) : WithoutEntry(text, *parsed, *ours);
    change = ProgramsChange::kRemoved;
  }
  return ProgramsEdit{std::move(text), change};
}

Result<std::string> NewPreferences(std::string_view app_defaults,
                                   std::string_view module_path) {
  MOZARU_TRY_ASSIGN(const std::string base,
                    NewPreferencesWithoutModule(app_defaults));
  MOZARU_TRY_ASSIGN(ProgramsEdit added,
                    AddModuleEntry(base, module_path, std::nullopt));
  return std::move(added.text);
}

bool IsUnchangedNewPreferences(std::string_view file,
                               std::string_view app_defaults) {
  const Result<std::string> base = NewPreferencesWithoutModule(app_defaults);
  return base.ok() && *base == file;
}

bool ListsModule(std::string_view file, std::string_view module_path) {
  const Result<Parsed> parsed = Parse(file, "programs");
  if (!parsed || !parsed->programs) return false;
  for (const Entry& entry : parsed->entries) {
    if (ProgramOf(*parsed->programs, entry) == module_path) return true;
  }
  return false;
}

std::vector<std::string> OtherModuleEntries(std::string_view file,
                                            std::string_view module_path) {
  std::vector<std::string> programs;
  const Result<Parsed> parsed = Parse(file, "programs");
  if (!parsed || !parsed->programs) return programs;
  for (const Entry& entry : parsed->entries) {
    const std::string_view program = ProgramOf(*parsed->programs, entry);
    if (program != module_path && IsModuleProgram(program)) {
      programs.emplace_back(program);
    }
  }
  return programs;
}

}  // namespace mozaru
