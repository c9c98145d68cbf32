/*
 * Finds the first idle source the session can offer and returns it with its kind.
 * ConnectIdleSource tries the kinds in the order of kSourcePriority and gathers the reasons of
 * those that refuse, for the error when none is left. The X server's answers are polled, so
 * XSource wraps them with a clock and a timer to behave like the sources that report idleness
 * themselves.
 */
#include "forms/idle_sources.h"

#include <optional>

#include "platform/idle/event_loop.h"
#include "platform/idle/gnome_idle.h"
#include "platform/idle/wayland_idle.h"
#include "platform/idle/x_idle.h"

namespace mozaru::idle {
namespace {

namespace loop = platform::idle;

// The X server has no idle event: its source asks for the idle time when
// the wait would be reached (XIdleClock), and not while the user works.
class XSource : public loop::IdleSource {
 public:
  XSource(std::unique_ptr<loop::XIdle> x, loop::IdleCallback on_idle)
      : x_(std::move(x)), on_idle_(std::move(on_idle)) {}

  Status Watch(uint32_t idle_ms) override {
    // The same wait again leaves the running clock and timer alone; another wait starts a new
    // clock.
    if (clock_ && idle_ms == idle_ms_) return {};
    idle_ms_ = idle_ms;
    clock_.emplace(idle_ms);
    // The first look is taken at once, so on_idle_ may be called before Watch returns.
    Check();
    return {};
  }
  void Unwatch() override {
    timer_.Stop();
    // Dropping the clock makes the next Watch start afresh, even with the same wait.
    clock_.reset();
  }
  bool XscreensaverRuns() const override { return x_->XscreensaverRuns(); }

 private:
  void Check() {
    const XIdleClock::Step step =
        clock_->Observe(loop::MonotonicMs(), x_->IdleMs(),
                        [this] { return x_->ScreenSaverSuspended(); });
    // The timer is set before the callback runs, so that an Unwatch or Watch made from the
    // callback has the last word. In the other order this line would start the timer again after
    // an Unwatch.
    timer_.Start(step.next_ms, [this] { Check(); });
    if (step.idle) on_idle_();
  }

  std::unique_ptr<loop::XIdle> x_;
  loop::IdleCallback on_idle_;
  std::optional<XIdleClock> clock_;
  uint32_t idle_ms_ = 0;
  loop::Timer timer_;
};

}  // namespace

Result<ChosenSource> ConnectIdleSource(
    const loop::Bus* bus, const std::string& no_bus, loop::IdleCallback on_idle,
    std::function<void(const std::string&)> say) {
  std::string why;
  const auto refused = [&why](const std::string& message) {
    // A failed Wayland connection is met once for each of its two protocols; the search keeps its
    // message from appearing twice.
    if (why.find(message) == std::string::npos) {
      why += (why.empty() ? "" : "; ") + message;
    }
  };
  // Both Wayland protocols come through one connection.
  std::optional<Result<std::unique_ptr<loop::WaylandIdle>>> wayland;
  for (const Source kind : kSourcePriority) {
    switch (kind) {
      case Source::kGnome: {
        if (!bus) {
          refused("GNOME's idle monitor: " + no_bus);
          break;
        }
        Result<std::unique_ptr<loop::GnomeIdleMonitor>> gnome =
            loop::GnomeIdleMonitor::Connect(*bus, on_idle, say);
        if (gnome) return ChosenSource{kind, std::move(*gnome)};
        refused(gnome.message());
        break;
      }
      case Source::kExtIdleNotify:
      case Source::kKdeIdle: {
        // Empty means not tried yet. A failed attempt is kept as well, so the second protocol does
        // not connect again.
        if (!wayland) wayland = loop::WaylandIdle::Connect();
        if (!*wayland) {
          refused(wayland->message());
          break;
        }
        const Status used =
            (**wayland)->Use(kind == Source::kExtIdleNotify
                                 ? loop::WaylandIdle::Protocol::kExtIdleNotify
                                 : loop::WaylandIdle::Protocol::kKdeIdle,
                             on_idle);
        // The connection moves into the result, and the return right after it means the emptied
        // pointer is not used again. When Use fails, the connection stays here for the other
        // protocol.
        if (used) return ChosenSource{kind, std::move(**wayland)};
        refused(used.message());
        break;
      }
      case Source::kX11: {
        Result<std::unique_ptr<loop::XIdle>> x = loop::XIdle::Connect();
        if (!x) {
          refused(x.message());
          break;
        }
        // This only warns: the source is still chosen, as it can measure idle time without seeing
        // suspensions.
        if (!(*x)->sees_suspensions()) {
          say("the X server offers no X-Resource extension (or libXRes is "
              "missing), so a film that suspends the screen saver cannot "
              "hold the saver off");
        }
        return ChosenSource{kind,
                            std::make_unique<XSource>(std::move(*x), on_idle)};
      }
    }
  }
  return Error{"this session offers no idle time (" + why + ")"};
}

}  // namespace mozaru::idle
