#include "forms/idle_launcher.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>

#include "forms/install.h"
#include "model/idle_rules.h"
#include "platform/idle/event_loop.h"
#include "platform/idle/gnome_idle.h"
#include "platform/idle/wayland_idle.h"
#include "platform/idle/x_idle.h"

namespace mozaru::idle {
namespace {

namespace loop = platform::idle;

// The Debian package puts the saver on PATH under an ASCII name.
constexpr char kPackagedSaverName[] = "mozaru-saver";

void Say(const std::optional<std::string>& message) {
  if (message) std::fprintf(stderr, "mozaru-idle: %s\n", message->c_str());
}

class Session {
 public:
  explicit Session(int wait_seconds) : wait_seconds_(wait_seconds) {}

  // Picks the idle source and starts watching; false when there is none.
  bool Start();

 private:
  bool StartGnome();
  bool StartWayland(Source source);
  void CheckX();
  void Idle();

  int wait_seconds_;
  Launcher launcher_;
  std::unique_ptr<loop::SessionBus> bus_;
  std::unique_ptr<loop::GnomeIdleMonitor> gnome_;
  std::unique_ptr<loop::WaylandIdle> wayland_;
  std::unique_ptr<loop::XIdle> x_;
  std::optional<XIdleClock> x_clock_;
  loop::Timer x_timer_;
};

bool Session::Start() {
  bus_ = loop::SessionBus::Connect();
  SessionOffers offers;
  offers.gnome_idle_monitor = bus_ && loop::GnomeIdleMonitor::Offered(*bus_);
  if (!offers.gnome_idle_monitor) {
    wayland_ = loop::WaylandIdle::Connect();
    offers.ext_idle_notify = wayland_ && wayland_->offers_ext_idle_notify();
    offers.kde_idle = wayland_ && wayland_->offers_kde_idle();
    if (!offers.ext_idle_notify && !offers.kde_idle) {
      wayland_.reset();
      x_ = loop::XIdle::Connect();
      offers.x_screen_saver = x_ && x_->offers_screen_saver();
    }
  }
  const Source source = ChooseSource(offers);
  switch (source) {
    case Source::kGnome:
      return StartGnome();
    case Source::kExtIdleNotify:
    case Source::kKdeIdle:
      return StartWayland(source);
    case Source::kX11:
      if (!x_->sees_suspensions()) {
        Say("the X server offers no X-Resource extension (or libXRes is "
            "missing), so a film that suspends the screen saver cannot hold "
            "the saver off");
      }
      x_clock_.emplace(static_cast<uint32_t>(wait_seconds_) * 1000);
      CheckX();
      return true;
    case Source::kNone:
      break;
  }
  Say("this session offers no idle time (no GNOME idle monitor, no Wayland "
      "idle protocol, no X screen-saver extension)");
  return false;
}

bool Session::StartGnome() {
  const std::optional<uint32_t> delay = loop::GnomeIdleDelay();
  const StartTime start = StartAfter(wait_seconds_, delay);
  if (start.before_blank) {
    Say(BlankDelayWarning(wait_seconds_, *delay, start));
  }
  gnome_ = std::make_unique<loop::GnomeIdleMonitor>(*bus_, [this] { Idle(); });
  if (const Status watching = gnome_->Watch(start.idle_ms); !watching) {
    Say(watching.message());
    return false;
  }
  return true;
}

bool Session::StartWayland(Source source) {
  const Status watching = wayland_->Watch(
      source == Source::kExtIdleNotify
          ? loop::WaylandIdle::Protocol::kExtIdleNotify
          : loop::WaylandIdle::Protocol::kKdeIdle,
      static_cast<uint32_t>(wait_seconds_) * 1000, [this] { Idle(); });
  if (!watching) Say(watching.message());
  return watching.ok();
}

void Session::CheckX() {
  const XIdleClock::Step step =
      x_clock_->Observe(loop::MonotonicMs(), x_->IdleMs(),
                        [this] { return x_->ScreenSaverSuspended(); });
  if (step.idle) Idle();
  x_timer_.Start(step.next_ms, [this] { CheckX(); });
}

void Session::Idle() {
  // xscreensaver can only run on the X server that is the session's
  // display; looking for it elsewhere would start an Xwayland for nothing.
  const Hosts hosts{.xscreensaver = x_ && x_->XscreensaverRuns(),
                    .mate_screensaver = loop::MateScreensaverRuns(bus_.get())};
  if (launcher_.OnIdle(hosts) != Launcher::Action::kStartSaver) return;
  const std::string folder = loop::LauncherFolder();
  const std::string saver = SaverBeside(folder);
  if (saver.empty()) {
    Say(launcher_.OnStartFailed("no " + std::string(setup::kSaverName) +
                                " or " + kPackagedSaverName + " in " + folder));
    return;
  }
  Result<pid_t> child =
      loop::StartChild({saver, "/s"}, [this](loop::ChildEnd end) {
        Say(launcher_.OnEnded({end.exit_code, end.signal}));
      });
  if (!child) {
    Say(launcher_.OnStartFailed(child.message()));
    return;
  }
  launcher_.OnStarted();
}

}  // namespace

std::string SaverBeside(const std::string& folder) {
  for (const char* name : {setup::kSaverName, kPackagedSaverName}) {
    const std::string path = folder + name;
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return {};
}

int RunLauncher(int wait_seconds) {
  // A session that ends, or a user who stops the launcher, leaves the
  // saver that runs alone: it belongs to the screen now, not to us.
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    loop::OnSignal(signal, [] { loop::Quit(0); });
  }
  Session session(wait_seconds);
  if (!session.Start()) return 1;
  return loop::RunLoop();
}

}  // namespace mozaru::idle
