#include "model/idle_autostart.h"

#include <ostream>

#include "model/idle_rules.h"

namespace mozaru {

bool NamesIdleLauncher(std::string_view program) {
  const size_t slash = program.rfind('/');
  return (slash == std::string_view::npos
              ? program
              : program.substr(slash + 1)) == kIdleProgramName;
}

std::ostream& operator<<(std::ostream& out, const IdleAutostart& entry) {
  out << "{program=\"" << entry.program << "\"";
  if (entry.wait_seconds) out << ", wait=" << *entry.wait_seconds;
  if (entry.refused) out << ", refused";
  if (entry.hidden) out << ", hidden";
  if (entry.gnome_disabled) out << ", gnome_disabled";
  return out << "}";
}

std::optional<IdleAutostart> ReadIdleAutostart(
    const std::vector<std::string>& exec, bool hidden, bool gnome_disabled) {
  if (exec.empty() || !NamesIdleLauncher(exec.front())) return std::nullopt;
  IdleAutostart autostart;
  autostart.program = exec.front();
  autostart.hidden = hidden;
  autostart.gnome_disabled = gnome_disabled;
  const std::vector<std::string> arguments(exec.begin() + 1, exec.end());
  const Result<idle::Options> options = idle::ParseCommandLine(arguments);
  // Anything but running (--help, --version) ends the launcher at once too.
  autostart.refused = !options || options->command != idle::Command::kRun;
  if (options) autostart.wait_seconds = options->wait_seconds;
  return autostart;
}

}  // namespace mozaru
