#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mozaru {

// The XDG autostart entry that starts the idle launcher with the session:
// autostart/mozaru-idle.desktop, for every user in the system's config
// folder (the package's) and for one user in theirs (the per-user
// installer's), which replaces the system's entry of the same name.
inline constexpr std::string_view kIdleAutostartName = "mozaru-idle.desktop";
inline constexpr std::string_view kIdleProgramName = "mozaru-idle";

// The entry's names and comments, English and Japanese.
inline constexpr std::string_view kIdleEntryName = "Mozaru Saver idle launcher";
inline constexpr std::string_view kIdleEntryNameJa = "もざるセーバーの自動起動";
inline constexpr std::string_view kIdleEntryComment =
    "Starts the Mozaru Saver when the computer has not been used for a while";
inline constexpr std::string_view kIdleEntryCommentJa =
    "しばらく操作がないと、もざるセーバーを起動します";

// Whether Exec's first word runs the launcher: "mozaru-idle" found on the
// PATH, or a path whose last part is mozaru-idle.
bool NamesIdleLauncher(std::string_view program);

// What an entry that runs the launcher says of it.
struct IdleAutostart {
  std::string program;  // Exec's first word
  // The entry's own --wait, which wins over Data.ini's [Idle] Wait; an
  // older entry may carry one.
  std::optional<int> wait_seconds;
  // A command line the launcher refuses: it stops with its usage at once.
  bool refused = false;
  bool hidden = false;          // Hidden=true
  bool gnome_disabled = false;  // X-GNOME-Autostart-enabled=false

  // Whether the session starts it and it keeps running.
  bool starts() const { return !refused && !hidden && !gnome_disabled; }
  bool operator==(const IdleAutostart&) const = default;
};

std::ostream& operator<<(std::ostream& out, const IdleAutostart& entry);

// nullopt when the words of Exec do not run the launcher.
std::optional<IdleAutostart> ReadIdleAutostart(
    const std::vector<std::string>& exec, bool hidden, bool gnome_disabled);

}  // namespace mozaru
