/*
 * Prints what the saver makes of a data folder: the idiom file group by group, then Data.ini
 * setting by setting, then the idle launcher. RunCheck calls the parts in that order because each
 * needs the one before: the idiom count decides whether showing only the user's idioms can take
 * effect, and the settings go on to the launcher's report. Text quoted from the user's files goes
 * through Printable on its way out. Only the idiom file decides between exit codes 0 and 1.
 */
#include "forms/companion/check.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

#include "base/utf.h"
#include "forms/companion/idle_report.h"
#include "forms/settings_file.h"
#include "forms/user_file.h"
#include "model/engine.h"
#include "model/layout.h"
#include "platform/config_file.h"
#include "platform/files.h"
#include "platform/idle/gnome_idle.h"
#include "platform/program_folder.h"

namespace mozaru::tool {
namespace {

// Writes the highest digit first: 0x9B with 4 digits is shifted by 12, 8, 4 and 0 and gives 009B.
// Bits above the asked digits are dropped.
void AppendHex(std::string& out, unsigned value, int digits) {
  static const char kHex[] = "0123456789ABCDEF";
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
    out += kHex[(value >> shift) & 0xF];
  }
}

// Printable escapes a quote inside the text, so the closing quote here cannot be mistaken for part
// of it.
std::string Quoted(std::u16string_view text) {
  return "\"" + Printable(Utf16ToUtf8(text)) + "\"";
}

std::string Quoted(std::string_view bytes) {
  return "\"" + Printable(bytes) + "\"";
}

const char* EncodingName(TextEncoding encoding) {
  // There is no default case, so that a compiler can warn when an encoding is added and not named
  // here.
  switch (encoding) {
    case TextEncoding::kUtf8WithBom:
      return "UTF-8 with a byte order mark";
    case TextEncoding::kCp932:
      return "Shift-JIS (code page 932)";
    case TextEncoding::kUtf8:
      break;
  }
  return "UTF-8";
}

std::string Plural(int64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string LineRange(int64_t first, int64_t last) {
  if (first == last) return "line " + std::to_string(first);
  return "lines " + std::to_string(first) + "-" + std::to_string(last);
}

struct IdiomReport {
  bool ignored = false;  // part of the file will be ignored
  int idiom_count = 0;
};

// What the strips cut off of an idiom's text on a screen at 96 pixels per
// inch; the saver draws it all the same, and the strip's foot cuts it.
void ReportCuts(const IdiomView& entry, std::ostream& out) {
  // Computed once, at the first call, since this runs for each accepted idiom.
  static const Layout layout = ComputeLayout(1024, 768, 96);
  const StripCuts cuts = CutOnStrips(entry.meaning, entry.reading, layout);
  // The number of columns changes only the wording: with 10 rows, the meaning's strip "holds two
  // columns of 10" and the reading's "holds 10".
  const auto report = [&](const char* what, int64_t cut, int columns) {
    if (cut == 0) return;
    out << "    its " << what << " is cut by "
        << Plural(cut, "character", "characters") << ": its strip holds "
        << (columns == 1 ? "" : "two columns of ") << cuts.rows
        << " at 96 dpi\n";
  };
  report("meaning", cuts.meaning, 2);
  report("reading", cuts.reading, 1);
}

IdiomReport ReportIdioms(const std::string& folder, std::ostream& out) {
  const Result<UserIdiomFile> read = ReadUserIdiomFile(UserIdiomPath(folder));
  IdiomReport report;
  if (!read) {
    // A missing file leaves `ignored` false, so the check still exits 0. A file that is there but
    // cannot be read sets it, since what the user wrote has no effect.
    if (!platform::IsMissing(read.error())) {
      out << "jukugo.txt: cannot be read (" << read.message()
          << "); the saver uses its built-in idioms only\n";
      report.ignored = true;
      return report;
    }
    out << "jukugo.txt: not found; the saver uses its built-in idioms only\n";
    return report;
  }
  const UserIdiomFile& file = *read;
  // Limited before the cast, because a size_t above the largest int would not survive it.
  report.idiom_count = static_cast<int>(
      std::min<size_t>(file.idioms.size(), std::numeric_limits<int>::max()));

  out << "jukugo.txt: " << EncodingName(file.encoding) << ", "
      << Plural(file.line_count, "line", "lines") << "\n";
  // Accepted and skipped groups are both in file order; merge them back.
  size_t accepted = 0;
  size_t skipped = 0;
  while (accepted < file.idioms.size() || skipped < file.skipped.size()) {
    const bool take_accepted =
        accepted < file.idioms.size() &&
        (skipped >= file.skipped.size() ||
         file.idiom_lines[accepted] < file.skipped[skipped].line);
    if (take_accepted) {
      const IdiomView entry = file.idioms[accepted];
      out << "  line " << file.idiom_lines[accepted] << ": "
          << Quoted(entry.idiom) << "  reading " << Quoted(entry.reading)
          << "  meaning " << Quoted(entry.meaning) << "\n";
      ReportCuts(entry, out);
      ++accepted;
      continue;
    }
    const SkippedGroup& group = file.skipped[skipped++];
    out << "  line " << group.line << ": skipped " << Quoted(group.idiom)
        << ": " << Plural(group.length, "character", "characters")
        << ", expected 4; its meaning and reading are skipped with it\n";
  }
  // The count can be higher than the number of groups listed. With 250 counted and 100 listed,
  // this line speaks of the other 150, whose line numbers are not known here.
  if (file.skipped_count > static_cast<int64_t>(file.skipped.size())) {
    out << "  ... and "
        << file.skipped_count - static_cast<int64_t>(file.skipped.size())
        << " more skipped groups\n";
  }
  if (file.dropped_tail > 0) {
    // The tail is the last lines of the file, hence the + 1: 11 lines with 2 dropped start the
    // tail at 10.
    const int64_t first = file.line_count - file.dropped_tail + 1;
    out << "  " << LineRange(first, file.line_count) << " dropped: "
        << (file.dropped_text ? "an incomplete group at the end"
                              : "empty lines at the end")
        << "\n";
  }
  out << "  "
      << Plural(static_cast<int64_t>(file.idioms.size()), "idiom", "idioms")
      << " accepted, " << Plural(file.skipped_count, "group", "groups")
      << " skipped\n";
  // text_bytes is what was kept and file_bytes the whole file. In a file of 100 bytes with a NUL
  // after 40, the 60 left out include the NUL itself.
  switch (file.text_end) {
    case TextEnd::kNulByte:
      out << "  a NUL byte after " << Plural(file.text_bytes, "byte", "bytes")
          << " ends the text: the "
          << Plural(file.file_bytes - file.text_bytes, "byte", "bytes")
          << " from it on are left out\n";
      break;
    case TextEnd::kSizeLimit:
      out << "  only the first " << Plural(file.text_bytes, "byte", "bytes")
          << " are read (the limit): the "
          << Plural(file.file_bytes - file.text_bytes, "byte", "bytes")
          << " after them are left out\n";
      break;
    case TextEnd::kEndOfFile:
      break;
  }
  // Empty lines dropped at the end do not count, as nothing the user wrote is lost with them;
  // dropped text does.
  report.ignored = file.skipped_count > 0 || file.dropped_text ||
                   file.text_end != TextEnd::kEndOfFile;
  return report;
}

// An integer as the saver takes it: out of range, the default.
void ReportInteger(const SettingSpec& spec, const SettingsText& text,
                   std::ostream& out) {
  // The table entry holds a pointer to the member with its raw text, so one function serves every
  // integer setting.
  const std::string& raw = text.*spec.text;
  const std::optional<int32_t> value = ParseIniInteger(raw);
  const bool usable = value && *value >= spec.min && *value <= spec.max;
  out << "  " << spec.label << ": " << (usable ? *value : spec.default_value)
      << spec.unit;
  // Empty text is tested before the failed parse, so that a value that was not given is called the
  // default and not a faulty number. The later branches may read *value because the failed parse
  // is ruled out by then.
  if (raw.empty()) {
    out << " (default)";
  } else if (!value) {
    out << " (" << spec.key << " " << Quoted(raw)
        << " is not a whole number; the default is used)";
  } else if (*value < spec.min) {
    // With a minimum of 1, a value of 0 is "not above zero"; with a minimum of 5, a value of 3 is
    // "below 5".
    out << " (" << spec.key << " " << *value << " is "
        << (spec.min == 1 ? "not above zero"
                          : "below " + std::to_string(spec.min))
        << "; the default is used)";
  } else if (*value > spec.max) {
    out << " (" << spec.key << " " << *value << " is above " << spec.max
        << "; the default is used)";
  }
  out << "\n";
}

SettingsValues ReportSettings(const std::string& folder, int user_idiom_count,
                              std::ostream& out) {
  const Result<SettingsText> read = ReadSettingsText(SettingsPath(folder));
  // A file that cannot be read gives the defaults, as a missing one does.
  const SettingsText text = read ? *read : SettingsText{};
  const SettingsValues values = ToSettingsValues(text);
  // What the saver would act on, given how many user idioms there are. It is compared with the
  // plain values below to find a switch that is on without effect.
  const SaverSettings settings = ToSaverSettings(values, user_idiom_count);
  if (read) {
    out << "Data.ini: found\n";
    // A file can both hold a NUL and be too long; only the NUL is reported then.
    if (text.holds_nul) {
      out << "  it holds a NUL byte: only the text before it is read, and "
             "the settings dialog will not overwrite it\n";
    } else if (text.too_long) {
      out << "  it is longer than " << kSettingsFileLimit
          << " bytes: only the text before that is read, and the settings "
             "dialog will not overwrite it\n";
    }
  } else if (!platform::IsMissing(read.error())) {
    out << "Data.ini: cannot be read (" << read.message()
        << "); the defaults are used\n";
  } else {
    out << "Data.ini: not found; the defaults are used\n";
  }

  // The numbers first, then the switches, each in the table's order.
  // The launcher's settings go with the launcher's report.
  for (const SettingSpec& spec : kSettings) {
    if (spec.kind == SettingKind::kInteger && spec.section != kIdleSection) {
      ReportInteger(spec, text, out);
    }
  }
  for (const SettingSpec& spec : kSettings) {
    if (spec.kind != SettingKind::kFlag || spec.section == kIdleSection) {
      continue;
    }
    const bool on = values.*spec.flag;
    // The saver can only show the user's idioms when there are some.
    const bool ignored = spec.flag == &SettingsValues::only_user_idioms && on &&
                         !settings.only_user_idioms;
    const std::string& raw = text.*spec.text;
    // An ignored switch is shown as off, since that is how the saver behaves; the note after it
    // explains the difference from the file.
    out << "  " << spec.label << ": " << (on && !ignored ? "on" : "off");
    if (!raw.empty() && !ParseIniInteger(raw)) {
      out << " (" << spec.key << " " << Quoted(raw)
          << " is not a whole number; read as 0)";
    }
    if (ignored) {
      out << " (on in Data.ini, but ignored: there are no user idioms)";
    }
    out << "\n";
  }
  return values;
}

}  // namespace

// Goes through the text byte by byte. The tests for dangerous characters come before the general
// one for a valid sequence, because C1 controls and direction marks are valid UTF-8 and would
// otherwise be copied as they are.
std::string Printable(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size(); ++i) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    const auto next = [&](size_t k) -> unsigned {
      // Past the end this gives 0, which lies in none of the ranges below, so a sequence cut short
      // falls through to the test of its length.
      return i + k < utf8.size() ? static_cast<unsigned char>(utf8[i + k]) : 0;
    };
    if (byte == '\\' || byte == '"') {
      out += '\\';
      out += static_cast<char>(byte);
    } else if (byte == '\t') {
      out += "\\t";
    } else if (byte < 0x20 || byte == 0x7F) {
      out += "\\x";
      AppendHex(out, byte, 2);
    } else if (byte == 0xC2 && next(1) >= 0x80 && next(1) <= 0x9F) {
      // A C1 control such as U+009B, which some terminals take for CSI.
      out += "\\u{";
      // U+0080 to U+009F are written as C2 80 to C2 9F, so the second byte is already the code
      // point's value.
      AppendHex(out, next(1), 4);
      out += "}";
      i += 1;
    } else if (byte == 0xE2 &&
               ((next(1) == 0x80 && next(2) >= 0xA8 && next(2) <= 0xAE) ||
                (next(1) == 0x81 && next(2) >= 0xA6 && next(2) <= 0xA9))) {
      // Line separators and bidirectional overrides would let a line show
      // something other than what it holds.
      out += "\\u{";
      // Joins the bits of the three bytes, the first of which, E2, stands for 0x2000. E2 80 AE
      // gives 0x202E, and E2 81 A6 gives 0x2000 | 0x40 | 0x26 = 0x2066.
      AppendHex(out, 0x2000 | ((next(1) & 0x3F) << 6) | (next(2) & 0x3F), 4);
      out += "}";
      i += 2;
    } else if (const size_t length = Utf8SequenceLength(utf8, i); length == 0) {
      // Data.ini's values are the file's bytes, which may be Shift-JIS or
      // cut short; raw, they would garble the terminal or swallow the
      // character after them.
      out += "\\x";
      // Only this one byte is used up, and the next is looked at afresh: the bytes 83 41 come out
      // as \x83 followed by A.
      AppendHex(out, byte, 2);
    } else {
      out.append(utf8.substr(i, length));
      // The loop's own ++i steps over the last byte of the sequence.
      i += length - 1;
    }
  }
  return out;
}

namespace {

// GNOME's blank delay counts only in a GNOME session, where the launcher
// uses GNOME's idle monitor.
std::optional<uint32_t> GnomeIdleDelayOfThisSession() {
  const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
  // The variable may hold several names with colons between them, such as "ubuntu:GNOME", so the
  // name is searched for and not compared.
  if (!desktop ||
      std::string_view(desktop).find("GNOME") == std::string_view::npos) {
    return std::nullopt;
  }
  return platform::idle::GnomeIdleDelay();
}

}  // namespace

Result<int> RunCheck(Args& args, std::ostream& out) {
  std::string folder = platform::DataFolder();
  while (!args.Done()) {
    const std::string_view option = args.Next();
    if (option != "--data") {
      return Error{"check: unknown option '" + std::string(option) + "'"};
    }
    // When the option is given more than once, the last folder counts. A mistake returns from here
    // before anything is printed.
    MOZARU_TRY(Into(args.Folder(option), folder));
  }

  out << "data folder: " << Printable(folder) << "\n";
  const IdiomReport idioms = ReportIdioms(folder, out);
  const SettingsValues settings =
      ReportSettings(folder, idioms.idiom_count, out);
  ReportIdleLauncher(AutostartPlacesFromEnvironment(), settings,
                     GnomeIdleDelayOfThisSession(), out);
  return idioms.ignored ? 1 : 0;
}

}  // namespace mozaru::tool
