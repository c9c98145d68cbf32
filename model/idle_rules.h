#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

// The idle launcher's decisions, apart from the session it watches: its
// command line, which idle source to use, when to start the saver, and what
// to say when the saver cannot run. The platform reports events; these rules
// say what follows from them.
namespace mozaru::idle {

inline constexpr int kDefaultWaitSeconds = 300;
// A day: a longer wait is no screen saver any more, and a day in
// milliseconds still fits every idle source's 32-bit timeout.
inline constexpr int kMaxWaitSeconds = 86400;

inline constexpr char kUsage[] =
    "usage: mozaru-idle [--wait SECONDS] | --help | --version\n";

enum class Command { kRun, kHelp, kVersion };

struct Options {
  Command command = Command::kRun;
  // Set by --wait, which overrides Data.ini's wait.
  std::optional<int> wait_seconds;

  bool operator==(const Options&) const = default;
};

// The arguments after the program name. `--wait SECONDS` and
// `--wait=SECONDS` take whole seconds from 1 to kMaxWaitSeconds; the last
// --wait counts. Anything else is an error that says what was wrong.
Result<Options> ParseCommandLine(const std::vector<std::string>& arguments);

// Data.ini's [Idle] section, which the settings dialog writes, read through
// the settings' rows (model/settings.h): Wait (the seconds of idleness
// before the saver starts, held within 10 to a day) and Start (0: the
// launcher starts nothing).
struct IdleSettings {
  int wait_seconds = kDefaultWaitSeconds;
  bool start = true;

  bool operator==(const IdleSettings&) const = default;
};
// From Data.ini's bytes; a missing file or entry, or one that is no number,
// keeps the default.
IdleSettings ReadIdleSettings(std::string_view data_ini);

// The wait that counts: --wait, else Data.ini's.
int WaitSeconds(const Options& options, const IdleSettings& settings);

// When the saver starts, in milliseconds of idleness. GNOME blanks the
// screen by itself after its idle-delay (0 means never); a saver that would
// start only then is never seen, so it starts one minute before the blank
// instead, but never before 30 seconds of idleness.
struct StartTime {
  uint32_t idle_ms = 0;
  // The wait was moved before GNOME's blank.
  bool before_blank = false;
};
StartTime StartAfter(int wait_seconds,
                     std::optional<uint32_t> gnome_idle_delay_seconds);

// The line said once on stderr (and by `mozaru check`) when StartAfter()
// moved the wait.
std::string BlankDelayWarning(int wait_seconds, uint32_t idle_delay_seconds,
                              const StartTime& start);

// The idle sources, org.gnome.Mutter.IdleMonitor, ext_idle_notifier_v1,
// org_kde_kwin_idle and the MIT-SCREEN-SAVER extension, in the order they
// are tried: GNOME's own monitor first, since it honours the session's
// inhibitors, and in GNOME's Xorg session the X idle time would not. Then
// the Wayland protocols, the newer one first; the X server's idle time last,
// since under Wayland it moves only with X clients' input. The first that
// the session offers is used.
enum class Source { kGnome, kExtIdleNotify, kKdeIdle, kX11 };
inline constexpr Source kSourcePriority[] = {
    Source::kGnome, Source::kExtIdleNotify, Source::kKdeIdle, Source::kX11};

// What else counts when an idle period reaches the wait: a screen-saver
// daemon of the session's own that runs the saver already, and the lock.
struct SessionNow {
  bool xscreensaver = false;
  bool mate_screensaver = false;
  // The session is locked or its shield is up: a saver started now would
  // be hidden behind it, and shown to whoever unlocks.
  bool locked = false;
};

// The launcher's state between the idle source's events and the saver's
// life. Messages it returns go to stderr.
class Launcher {
 public:
  enum class Action { kNothing, kStartSaver, kEndSaver };

  // The session has now been idle for the wait. Nothing starts while our
  // saver runs, while a host daemon does the job or behind the lock.
  Action OnIdle(const SessionNow& now) const;

  // The lock screen came, or GNOME's overview opened over the saver: a
  // running saver is ended (it would be found again after the unlock, or
  // hidden behind the overview).
  Action OnCovered() const;

  void OnStarted() { running_ = true; }
  // The saver could not be started; the message to say, if it is news.
  std::optional<std::string> OnStartFailed(const std::string& why);
  // The saver ended with this wait status as exit code (0 success, 1-255
  // failure) or signal; the message to say, if it is news.
  struct End {
    int exit_code = 0;
    int signal = 0;
  };
  std::optional<std::string> OnEnded(End end);

  bool saver_running() const { return running_; }

 private:
  std::optional<std::string> Report(std::string message);

  bool running_ = false;
  // The failure said last; the same one is not said again at every idle
  // period, and a saver that runs well makes the next failure news again.
  std::string reported_;
};

// The X server tells the idle time only when asked, so the X11 source asks
// again when the wait would be reached: a timer set to the time that is left,
// and no polling while the user works.
class XIdleClock {
 public:
  explicit XIdleClock(uint32_t wait_ms) : wait_ms_(wait_ms) {}

  struct Step {
    bool idle = false;     // a new idle period reached the wait
    uint32_t next_ms = 0;  // ask again after this long
  };
  // now_ms is a monotonic clock, idle_ms the server's idle time.
  // `suspended` says whether a client holds the screen saver suspended, as
  // film players do, which counts as not idle; since it takes a round trip
  // per client, it is asked only when a new idle period reaches the wait.
  Step Observe(int64_t now_ms, uint64_t idle_ms,
               const std::function<bool()>& suspended);

 private:
  uint32_t wait_ms_;
  std::optional<int64_t> reported_start_;
};

}  // namespace mozaru::idle
