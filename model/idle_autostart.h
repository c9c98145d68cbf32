#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace mozaru {

// The XDG autostart entry that starts the idle launcher with the session:
// autostart/mozaru-idle.desktop in the user's config folder.
inline constexpr std::string_view kIdleAutostartName = "mozaru-idle.desktop";

// The entry for the launcher at `program_path`, with the default wait. The
// path is quoted as the desktop-entry rules ask; a path that no Exec line
// can hold (a line break, a control character) is an error.
Result<std::string> IdleAutostartEntry(std::string_view program_path);

// True for a desktop entry whose Exec runs a program called mozaru-idle:
// ours, even after the user changed its wait or switched it off.
bool IsIdleAutostartEntry(std::string_view text);

// What `mozaru check` reports of an entry: its wait, and whether the
// session starts it.
struct IdleAutostart {
  int wait_seconds = 0;
  bool enabled = true;
};
std::optional<IdleAutostart> ReadIdleAutostart(std::string_view text);

}  // namespace mozaru
