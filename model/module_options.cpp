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
  if (text.empty() || !std::all_of(text.begin(), text.end(), is_digit)) {
    return std::nullopt;
  }
  T value = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

// "-name" and "--name" are the same option.
std::string_view OptionName(std::string_view word) {
  if (word.starts_with("--")) return word.substr(2);
  if (word.starts_with("-")) return word.substr(1);
  return {};
}

ModuleOptionsResult Failure(std::string error) {
  return {std::nullopt, std::move(error)};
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
  return id;
}

ModuleOptionsResult ParseModuleOptions(int argc, const char* const* argv) {
  ModuleOptions options;
  const struct {
    std::string_view name;
    std::optional<bool> ModuleOptions::*setting;
    bool value;
  } kSwitches[] = {
      {"colour-by-idiom", &ModuleOptions::colour_by_idiom, true},
      {"no-colour-by-idiom", &ModuleOptions::colour_by_idiom, false},
      {"only-user-idioms", &ModuleOptions::only_user_idioms, true},
      {"no-only-user-idioms", &ModuleOptions::only_user_idioms, false},
  };

  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    std::string_view name = OptionName(word);
    if (name.empty()) return Failure("unexpected argument '" + word + "'");
    // A value may follow as the next word or after '=' in the same word.
    std::optional<std::string_view> attached;
    if (const size_t equals = name.find('=');
        equals != std::string_view::npos) {
      attached = name.substr(equals + 1);
      name = name.substr(0, equals);
    }

    if (name == "interval" || name == "window-id") {
      std::string_view text;
      if (attached) {
        text = *attached;
      } else if (i + 1 < argc) {
        text = argv[++i];
      } else {
        return Failure("option " + word + " needs a value");
      }
      if (name == "window-id") {
        options.window_id = ParseWindowId(text);
        if (!options.window_id) {
          return Failure("'" + std::string(text) + "' is not a window id");
        }
        continue;
      }
      const std::optional<int32_t> interval = ParseDigits<int32_t>(text, 10);
      // Zero would stop the puzzle. Data.ini counts it as missing, but on
      // the command line it can only be a mistake.
      if (!interval || *interval <= 0) {
        return Failure("'" + std::string(text) +
                       "' is not an interval in milliseconds");
      }
      options.interval_ms = interval;
      continue;
    }

    // The options below take no value.
    if (attached) return Failure("unknown option '" + word + "'");
    if (name == "root") {
      options.root = true;
      continue;
    }
    if (name == "help" || name == "h") {
      options.help = true;
      continue;
    }
    const auto known =
        std::find_if(std::begin(kSwitches), std::end(kSwitches),
                     [name](const auto& entry) { return entry.name == name; });
    if (known == std::end(kSwitches)) {
      return Failure("unknown option '" + word + "'");
    }
    options.*(known->setting) = known->value;
  }
  return {options, {}};
}

SettingsValues ApplyModuleOptions(SettingsValues from_file,
                                  const ModuleOptions& options) {
  if (options.interval_ms) from_file.interval_ms = *options.interval_ms;
  if (options.colour_by_idiom) {
    from_file.colour_by_idiom = *options.colour_by_idiom;
  }
  if (options.only_user_idioms) {
    from_file.only_user_idioms = *options.only_user_idioms;
  }
  return from_file;
}

DrawTargetResult ChooseDrawTarget(const ModuleOptions& options,
                                  const char* xscreensaver_window) {
  if (options.window_id) {
    return {DrawTarget{DrawTargetKind::kWindow, *options.window_id}, {}};
  }
  const std::string_view host =
      xscreensaver_window != nullptr ? xscreensaver_window : "";
  if (!host.empty()) {
    const std::optional<uint32_t> id = ParseWindowId(host);
    if (!id) {
      return {std::nullopt, "XSCREENSAVER_WINDOW '" + std::string(host) +
                                "' is not a window id"};
    }
    return {DrawTarget{DrawTargetKind::kWindow, *id}, {}};
  }
  if (options.root) return {DrawTarget{DrawTargetKind::kRootWindow, 0}, {}};
  return {DrawTarget{DrawTargetKind::kOwnWindow, 0}, {}};
}

std::string ModuleUsage(std::string_view program) {
  return "usage: " + std::string(program) +
         " [options]\n"
         "The Mozaru saver's sliding kanji puzzle as an xscreensaver module.\n"
         "\n"
         "  --interval MS            milliseconds per step (Data.ini: "
         "Timer/Interval)\n"
         "  --colour-by-idiom        colour the tiles by idiom\n"
         "  --no-colour-by-idiom     keep the tiles lime\n"
         "  --only-user-idioms       only the idioms of jukugo.txt\n"
         "  --no-only-user-idioms    the built-in idioms as well\n"
         "  --window-id ID           draw into window ID (0x... or decimal)\n"
         "  --root                   draw into XSCREENSAVER_WINDOW, or the "
         "root window\n"
         "  --help                   show this text\n"
         "\n"
         "Every option may also be written with a single dash. A setting\n"
         "left out comes from MozaruData/Data.ini beside the program.\n"
         "Without --window-id or --root the module draws into\n"
         "XSCREENSAVER_WINDOW when it is set, else into a window of its own.\n";
}

}  // namespace mozaru
