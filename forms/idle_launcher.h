#pragma once

#include <string>

#include "model/idle_rules.h"

// The idle launcher's run: it watches the session's idleness with the best
// source the session offers and starts the saver beside it with /s after
// the wait, one at a time, until it is told to end; it starts none behind
// the lock and ends its saver when the lock comes.
namespace mozaru::idle {

// The saver beside the launcher: the delivery's "もざるセーバー.scr", else
// the Debian package's mozaru-saver; empty when neither is there.
std::string SaverBeside(const std::string& folder);

// Runs until the session is gone (1); SIGTERM and SIGINT end the process
// on the spot with 0. Returns 1 at once when the session offers no idle
// source. `data_folder` (ending with '/') holds Data.ini.
int RunLauncher(const Options& options, const std::string& data_folder);

}  // namespace mozaru::idle
