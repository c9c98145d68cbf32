#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/result.h"
#include "model/idle_rules.h"
#include "platform/idle/idle_source.h"
#include "platform/idle/session_bus.h"

namespace mozaru::idle {

struct ChosenSource {
  Source kind;
  std::unique_ptr<platform::idle::IdleSource> source;
};

// The first source of kSourcePriority that the session offers, calling
// `on_idle` from the main loop; `say` gets what the user should know (once:
// GNOME's restarted idle monitor refused the watch; X11 cannot see films).
// `bus` is the session bus, or null with `no_bus` saying why there is none.
// When no source can be used, says why for each.
Result<ChosenSource> ConnectIdleSource(
    const platform::idle::Bus* bus, const std::string& no_bus,
    platform::idle::IdleCallback on_idle,
    std::function<void(const std::string&)> say);

}  // namespace mozaru::idle
