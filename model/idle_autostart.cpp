/*
 * Writes the desktop entry that starts the idle launcher with the session, and reads such an entry
 * back. Writing quotes the program path for Exec. Reading goes the other way: Keys splits the text
 * into lines, Value picks one key, ExecWords undoes escapes and quoting, and the words after the
 * first go to the launcher's own command line parser. ReadIdleAutostart runs the recognition check
 * first and relies on it for an Exec with at least one word.
 */
#include "model/idle_autostart.h"

#include <vector>

#include "model/idle_rules.h"

namespace mozaru {
namespace {

// The slash makes the whole last part of the path count: /opt/my-mozaru-idle does not match.
constexpr std::string_view kProgram = "/mozaru-idle";

// The entry's lines as key and value, for the [Desktop Entry] group only.
std::vector<std::pair<std::string_view, std::string_view>> Keys(
    std::string_view text) {
  std::vector<std::pair<std::string_view, std::string_view>> keys;
  bool in_group = false;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.starts_with('[')) {
      // Another group's header switches collecting off again, so an Exec under a later group is
      // not taken for the entry's own.
      in_group = line == "[Desktop Entry]";
      continue;
    }
    // The first equals sign splits the line, so a value may hold more of them.
    const size_t equals = line.find('=');
    if (!in_group || equals == std::string_view::npos) continue;
    std::string_view key = line.substr(0, equals);
    while (key.ends_with(' ')) key.remove_suffix(1);
    std::string_view value = line.substr(equals + 1);
    while (value.starts_with(' ')) value.remove_prefix(1);
    keys.emplace_back(key, value);
  }
  return keys;
}

// Exec's words, with the desktop-entry string escapes and then its quoting
// undone.
std::vector<std::string> ExecWords(std::string_view exec) {
  std::string unescaped;
  for (size_t i = 0; i < exec.size(); ++i) {
    // Two backslashes become one; a backslash before another character stays for the quoting pass
    // below.
    if (exec[i] == '\\' && i + 1 < exec.size() && exec[i + 1] == '\\') ++i;
    unescaped += exec[i];
  }
  std::vector<std::string> words;
  std::string word;
  bool quoted = false;
  bool any = false;
  for (size_t i = 0; i < unescaped.size(); ++i) {
    const char c = unescaped[i];
    if (quoted) {
      if (c == '\\' && i + 1 < unescaped.size()) {
        word += unescaped[++i];
      } else if (c == '"') {
        quoted = false;
      } else {
        word += c;
      }
    } else if (c == '"') {
      // Setting any here lets an empty pair of quotes count as a word.
      quoted = any = true;
    } else if (c == ' ') {
      if (any) words.push_back(word);
      word.clear();
      any = false;
    } else {
      word += c;
      any = true;
    }
  }
  if (any) words.push_back(word);
  return words;
}

std::optional<std::string_view> Value(std::string_view text,
                                      std::string_view key) {
  std::optional<std::string_view> found;
  for (const auto& [name, value] : Keys(text)) {
    // No early exit: when a key is repeated, its last value wins.
    if (name == key) found = value;
  }
  return found;
}

}  // namespace

Result<std::string> IdleAutostartEntry(std::string_view program_path) {
  std::string quoted = "\"";
  for (const char c : program_path) {
    // A line feed in the path would end the Exec line and start a new one in the entry.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      return Error{"the launcher's path holds a control character"};
    }
    // Inside quotes these four are escaped with a backslash, and every
    // backslash is then doubled once more for the entry's string type.
    if (c == '"' || c == '`' || c == '$') quoted += "\\\\";
    // With the two appends below, one backslash becomes four: ExecWords folds them to two, then
    // reads those inside the quotes as one.
    if (c == '\\') quoted += "\\\\";
    quoted += c;
    if (c == '\\') quoted += "\\";
  }
  quoted += '"';
  std::string try_exec;
  for (const char c : program_path) {
    // TryExec is written without quotes, so only the string type's doubling applies.
    if (c == '\\') try_exec += '\\';
    try_exec += c;
  }
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Mozaru Saver idle launcher\n"
         "Name[ja]=もざるセーバーの自動起動\n"
         "Comment=Starts the Mozaru Saver when the computer has not been "
         "used for a while\n"
         "Comment[ja]=しばらく操作がないと、もざるセーバーを起動します\n"
         "Exec=" +
         quoted + " --wait " + std::to_string(idle::kDefaultWaitSeconds) +
         "\n"
         "TryExec=" +
         try_exec +
         "\n"
         "NoDisplay=true\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

bool IsIdleAutostartEntry(std::string_view text) {
  if (!text.starts_with("[Desktop Entry]")) return false;
  const std::optional<std::string_view> exec = Value(text, "Exec");
  if (!exec) return false;
  const std::vector<std::string> words = ExecWords(*exec);
  return !words.empty() && std::string_view(words.front()).ends_with(kProgram);
}

std::optional<IdleAutostart> ReadIdleAutostart(std::string_view text) {
  if (!IsIdleAutostartEntry(text)) return std::nullopt;
  // The check above has found Exec and a first word, so neither the dereference nor begin() + 1
  // can fail.
  const std::vector<std::string> words = ExecWords(*Value(text, "Exec"));
  IdleAutostart autostart;
  const Result<idle::Options> options = idle::ParseCommandLine(
      std::vector<std::string>(words.begin() + 1, words.end()));
  // A wait the launcher refuses makes it stop with its usage line: it
  // does not run at all.
  autostart.wait_seconds =
      options ? options->wait_seconds.value_or(idle::kDefaultWaitSeconds) : 0;
  // A missing key compares unequal to both texts, so an entry without these keys counts as
  // enabled.
  autostart.enabled = options.ok() && Value(text, "Hidden") != "true" &&
                      Value(text, "X-GNOME-Autostart-enabled") != "false";
  return autostart;
}

}  // namespace mozaru
