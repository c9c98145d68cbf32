/*
 * Reads the module's command line, chooses the X window to draw into and builds the usage text.
 * Options that stand for settings are looked up in kSettings, so a row that names an option there
 * is parsed and listed without a change here. ParseModuleOptions stores those values as overrides
 * in the base part of ModuleOptions, and the first bad word ends parsing with an Error.
 * ChooseDrawTarget then weighs the parsed options against the host's variable, and a window id
 * from either source goes through ParseWindowId.
 */
#include "model/module_options.h"

#include <algorithm>
#include <charconv>
#include <iterator>

namespace mozaru {
namespace {

// Digits in the given base and nothing else; from_chars alone would take a
// leading '-' and stop quietly at the first stray character.
template <typename T>
std::optional<T> ParseDigits(std::string_view text, int base) {
  const auto is_digit = [base](char c) {
    if (c >= '0' && c <= '9') return true;
    return base == 16 && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
  };
  // The test for empty text is needed because all_of is true for an empty range.
  if (text.empty() || !std::all_of(text.begin(), text.end(), is_digit)) {
    return std::nullopt;
  }
  T value = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value, base);
  // Digits alone can still fail here: "4294967296" is one too large for uint32_t, so from_chars
  // reports it as out of range.
  if (error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

// "-name" and "--name" are the same option.
std::string_view OptionName(std::string_view word) {
  // Two dashes are tested first, since such a word also starts with one dash and would keep the
  // second. A bare "-" or "--" gives an empty name, just like a word without a dash, and the
  // caller refuses all three.
  if (word.starts_with("--")) return word.substr(2);
  if (word.starts_with("-")) return word.substr(1);
  return {};
}

// The setting of the given kind that the option names, if any.
const SettingSpec* FindSetting(std::string_view option, SettingKind kind) {
  const auto found = std::find_if(
      std::begin(kSettings), std::end(kSettings), [&](const SettingSpec& spec) {
        return spec.kind == kind && spec.option == option;
      });
  return found == std::end(kSettings) ? nullptr : &*found;
}

}  // namespace

std::optional<uint32_t> ParseWindowId(std::string_view text) {
  std::optional<uint32_t> id;
  if (text.starts_with("0x") || text.starts_with("0X")) {
    id = ParseDigits<uint32_t>(text.substr(2), 16);
  } else {
    id = ParseDigits<uint32_t>(text, 10);
  }
  // Window 0 is X11's None: no window at all.
  if (id == 0u) return std::nullopt;
  // An empty id does not compare equal to 0, so a failed parse also gets here and is returned as
  // empty.
  return id;
}

Result<ModuleOptions> ParseModuleOptions(int argc, const char* const* argv) {
  ModuleOptions options;
  for (int i = 1; i < argc; ++i) {
    // The name and the attached value are views into this copy, so they must not outlive the
    // loop's current turn.
    const std::string word = argv[i];
    std::string_view name = OptionName(word);
    if (name.empty()) return Error{"unexpected argument '" + word + "'"};
    // A value may follow as the next word or after '=' in the same word.
    std::optional<std::string_view> attached;
    if (const size_t equals = name.find('=');
        equals != std::string_view::npos) {
      // The first '=' splits the word: "--interval=750" gives the name "interval" and the value
      // "750". "--interval=" attaches an empty value, which is refused later instead of the next
      // word being taken.
      attached = name.substr(equals + 1);
      name = name.substr(0, equals);
    }

    const SettingSpec* setting = FindSetting(name, SettingKind::kInteger);
    if (setting != nullptr || name == "window-id") {
      std::string_view text;
      if (attached) {
        text = *attached;
      } else if (i + 1 < argc) {
        // The next word is taken whatever it looks like, so in "--interval --root" the value is
        // "--root", which is then refused as a number.
        text = argv[++i];
      } else {
        return Error{"option " + word + " needs a value"};
      }
      if (setting == nullptr) {
        options.window_id = ParseWindowId(text);
        if (!options.window_id) {
          return Error{"'" + std::string(text) + "' is not a window id"};
        }
        continue;
      }
      const std::optional<int32_t> value = ParseDigits<int32_t>(text, 10);
      // Out of range (an interval of zero would stop the puzzle), Data.ini's
      // value counts as missing, but on the command line it can only be a
      // mistake.
      if (!value || *value < setting->min || *value > setting->max) {
        return Error{"'" + std::string(text) + "' is not " +
                     std::string(setting->option_value)};
      }
      // The row was found as kInteger, so its integer_override is not null. A repeated option
      // overwrites the earlier value here.
      options.*(setting->integer_override) = value;
      continue;
    }

    // The options below take no value.
    if (attached) return Error{"unknown option '" + word + "'"};
    if (name == "root") {
      options.root = true;
      continue;
    }
    if (name == "help" || name == "h") {
      // Parsing goes on, so a bad word after --help still turns the whole result into an Error.
      options.help = true;
      continue;
    }
    // "--no-fit" is looked up as "fit" and stores false. That is not the same as leaving the
    // option out: an override holding false beats the file, while an empty one keeps the file's
    // value.
    const bool off = name.starts_with("no-");
    const SettingSpec* flag =
        FindSetting(off ? name.substr(3) : name, SettingKind::kFlag);
    if (flag == nullptr) return Error{"unknown option '" + word + "'"};
    options.*(flag->flag_override) = !off;
  }
  return options;
}

Result<DrawTarget> ChooseDrawTarget(const ModuleOptions& options,
                                    const char* xscreensaver_window) {
  // Returning here means that XSCREENSAVER_WINDOW is not even parsed, so a malformed value there
  // does no harm when --window-id is given.
  if (options.window_id) {
    return DrawTarget{DrawTargetKind::kWindow, *options.window_id};
  }
  const std::string_view host =
      xscreensaver_window != nullptr ? xscreensaver_window : "";
  if (!host.empty()) {
    const std::optional<uint32_t> id = ParseWindowId(host);
    if (!id) {
      return Error{"XSCREENSAVER_WINDOW '" + std::string(host) +
                   "' is not a window id"};
    }
    return DrawTarget{DrawTargetKind::kWindow, *id};
  }
  if (options.root) return DrawTarget{DrawTargetKind::kRootWindow, 0};
  return DrawTarget{DrawTargetKind::kOwnWindow, 0};
}

std::string ModuleUsage(std::string_view program) {
  std::string usage = "usage: " + std::string(program) +
                      " [options]\n"
                      "The Mozaru saver's sliding kanji puzzle as an "
                      "xscreensaver module.\n\n";
  const auto line = [&usage](std::string option, std::string_view help) {
    // Pads to 25 columns, or by one space when the option is 25 characters or longer, so that the
    // help text never runs into it.
    option.resize(std::max<size_t>(option.size() + 1, 25), ' ');
    usage += "  " + option + std::string(help) + "\n";
  };
  for (const SettingSpec& spec : kSettings) {
    if (spec.option.empty()) continue;
    const std::string option = "--" + std::string(spec.option);
    const std::string where = " (Data.ini: " + std::string(spec.section) + "/" +
                              std::string(spec.key) + ")";
    if (spec.kind == SettingKind::kInteger) {
      line(option + " " + std::string(spec.option_arg),
           std::string(spec.option_help) + where);
    } else {
      line(option, std::string(spec.option_help) + where);
      line("--no-" + std::string(spec.option), spec.option_help_off);
    }
  }
  line("--window-id ID", "draw into window ID (0x... or decimal)");
  line("--root", "draw into XSCREENSAVER_WINDOW, or the root window");
  line("--help", "show this text");
  line("--version", "show the version");
  return usage +
         "\n"
         "Every option may also be written with a single dash. A setting\n"
         "left out comes from Data.ini in the data folder: MozaruData/\n"
         "beside the program, or ~/.config/mozaru-saver/ for a system "
         "install.\n"
         "Without --window-id or --root the module draws into\n"
         "XSCREENSAVER_WINDOW when it is set, else into a window of its own.\n";
}

}  // namespace mozaru
