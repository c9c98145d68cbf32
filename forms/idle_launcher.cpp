#include "forms/idle_launcher.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <optional>

#include "forms/idle_sources.h"
#include "forms/install.h"
#include "platform/guarded.h"
#include "platform/idle/event_loop.h"
#include "platform/idle/file_watch.h"
#include "platform/idle/gnome_idle.h"
#include "platform/idle/lock_watch.h"
#include "platform/idle/session_bus.h"
#include "platform/signals.h"

namespace mozaru::idle {
namespace {

namespace loop = platform::idle;

// The Debian package puts the saver on PATH under an ASCII name.
constexpr char kPackagedSaverName[] = "mozaru-saver";

// An empty message prints nothing, so what the Launcher returns can be passed on without a check.
void Say(const std::optional<std::string>& message) {
  if (message) std::fprintf(stderr, "mozaru-idle: %s\n", message->c_str());
}

// dconf's database of the user's GSettings, which it replaces at each
// change; GNOME's blank delay is read again when it does.
std::optional<std::string> DconfFolder() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config && config[0] == '/') return std::string(config) + "/dconf/";
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.config/dconf/";
  return std::nullopt;
}

class Session {
 public:
  Session(const Options& options, std::string data_folder)
      : options_(options), data_folder_(std::move(data_folder)) {}

  // Picks the idle source and starts watching; false when there is none.
  bool Start();

 private:
  void Arm();
  void Idle();
  void Covered();
  void StartSaver();

  Options options_;
  std::string data_folder_;
  Launcher launcher_;
  std::unique_ptr<loop::Bus> bus_;
  std::unique_ptr<loop::IdleSource> source_;
  bool gnome_ = false;
  std::unique_ptr<loop::LockWatch> lock_;
  std::unique_ptr<loop::ShellOverview> overview_;
  std::unique_ptr<loop::FileWatch> settings_watch_, dconf_watch_;
  IdleSettings settings_;
  std::string blank_warning_;  // said last
  pid_t saver_ = -1;
};

bool Session::Start() {
  Result<std::unique_ptr<loop::Bus>> bus =
      loop::Bus::Connect(loop::Bus::Kind::kSession);
  if (bus) bus_ = std::move(*bus);
  Result<ChosenSource> chosen = ConnectIdleSource(
      bus_ ? bus_.get() : nullptr, bus ? std::string() : bus.message(),
      [this] { Idle(); }, [](const std::string& why) { Say(why); });
  if (!chosen) {
    Say(chosen.message());
    return false;
  }
  source_ = std::move(chosen->source);
  gnome_ = chosen->kind == Source::kGnome;
  // A session without a lock screen to watch has none to hide a saver.
  if (Result<std::unique_ptr<loop::LockWatch>> lock =
          loop::LockWatch::Connect(bus_.get(), [this] { Covered(); })) {
    lock_ = std::move(*lock);
  }
  if (gnome_) {
    if (Result<std::unique_ptr<loop::ShellOverview>> overview =
            loop::ShellOverview::Connect(*bus_, [this] {
              // A change the launcher made itself, or one already undone,
              // ends nothing.
              if (overview_->Open().value_or(false)) Covered();
            })) {
      overview_ = std::move(*overview);
    }
    if (const std::optional<std::string> dconf = DconfFolder()) {
      dconf_watch_ =
          std::make_unique<loop::FileWatch>(*dconf, "user", [this] { Arm(); });
    }
  }
  settings_watch_ = std::make_unique<loop::FileWatch>(data_folder_, "Data.ini",
                                                      [this] { Arm(); });
  Arm();
  return true;
}

// Reads the settings (and GNOME's blank delay) and watches for the next
// idle period with them, or not at all while Start=0.
void Session::Arm() {
  const Result<std::string> text =
      loop::ReadSmallFile(data_folder_ + "Data.ini");
  settings_ = ReadIdleSettings(text ? *text : std::string());
  if (!settings_.start) {
    source_->Unwatch();
    return;
  }
  const int wait = WaitSeconds(options_, settings_);
  StartTime start{static_cast<uint32_t>(wait) * 1000, false};
  if (gnome_) {
    const std::optional<uint32_t> delay = loop::GnomeIdleDelay();
    start = StartAfter(wait, delay);
    const std::string warning =
        start.before_blank ? BlankDelayWarning(wait, *delay, start) : "";
    if (warning != blank_warning_ && !warning.empty()) Say(warning);
    blank_warning_ = warning;
  }
  if (const Status watching = source_->Watch(start.idle_ms); !watching) {
    Say(watching.message());
  }
}

void Session::Idle() {
  if (!settings_.start) return;
  const SessionNow now{
      .xscreensaver = source_->XscreensaverRuns(),
      .mate_screensaver = loop::MateScreensaverRuns(bus_.get()),
      .locked = lock_ && lock_->Locked()};
  if (launcher_.OnIdle(now) != Launcher::Action::kStartSaver) return;
  // A saver shown under GNOME's overview is neither seen nor focused; the
  // overview is closed first, as the user would close it.
  if (overview_ && overview_->Open().value_or(false)) {
    if (const Status closed = overview_->Close(); !closed) {
      Say("cannot close GNOME's overview before the saver: " +
          closed.message());
    }
  }
  StartSaver();
}

void Session::StartSaver() {
  const std::string folder = loop::LauncherFolder();
  const std::string saver = SaverBeside(folder);
  if (saver.empty()) {
    Say(launcher_.OnStartFailed("no " + std::string(setup::kSaverName) +
                                " or " + kPackagedSaverName + " in " + folder));
    return;
  }
  Result<pid_t> child =
      loop::StartChild({saver, "/s"}, [this](loop::ChildEnd end) {
        saver_ = -1;
        Say(launcher_.OnEnded({end.exit_code, end.signal}));
      });
  if (!child) {
    Say(launcher_.OnStartFailed(child.message()));
    return;
  }
  saver_ = *child;
  launcher_.OnStarted();
}

void Session::Covered() {
  if (launcher_.OnCovered() == Launcher::Action::kEndSaver && saver_ > 0) {
    kill(saver_, SIGTERM);
  }
}

}  // namespace

// The name is appended as it is, so `folder` must end in '/': "/opt/m/" gives
// "/opt/m/mozaru-saver". A file that may not be executed is passed over like a missing one.
std::string SaverBeside(const std::string& folder) {
  for (const char* name : {setup::kSaverName, kPackagedSaverName}) {
    const std::string path = folder + name;
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return {};
}

int RunLauncher(const Options& options, const std::string& data_folder) {
  // At any moment, even in a connect to a peer that does not answer: there
  // is nothing to undo, and a session that ends, or a user who stops the
  // launcher, leaves the saver that runs alone: it belongs to the screen
  // now, not to us.
  platform::EndAtOnceOnTerminationSignal();
  platform::SetCallbackErrorHandler([] {
    try {
      throw;
    } catch (const std::exception& error) {
      Say(std::string("stopped by an error: ") + error.what());
    }
    loop::Quit(1);
  });
  Session session(options, data_folder);
  if (!session.Start()) return 1;
  return loop::RunLoop();
}

}  // namespace mozaru::idle
