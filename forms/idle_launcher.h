#pragma once

#include <string>

// The idle launcher's run: it watches the session's idleness with the best
// source the session offers and starts the saver beside it with /s after
// the wait, one at a time, until it is told to end.
namespace mozaru::idle {

// The saver beside the launcher: the delivery's "もざるセーバー.scr", else
// the Debian package's mozaru-saver; empty when neither is there.
std::string SaverBeside(const std::string& folder);

// Runs until SIGTERM, SIGINT or SIGHUP (0) or until the session is gone
// (1). Returns 1 at once when the session offers no idle source.
int RunLauncher(int wait_seconds);

}  // namespace mozaru::idle
