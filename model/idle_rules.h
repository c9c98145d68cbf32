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
  int wait_seconds = kDefaultWaitSeconds;

  bool operator==(const Options&) const = default;
};

// The arguments after the program name. `--wait SECONDS` and
// `--wait=SECONDS` take whole seconds from 1 to kMaxWaitSeconds; the last
// --wait counts. Anything else is an error that says what was wrong.
Result<Options> ParseCommandLine(const std::vector<std::string>& arguments);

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

// What the session offers to watch idleness with.
struct SessionOffers {
  bool gnome_idle_monitor = false;  // org.gnome.Mutter.IdleMonitor
  bool ext_idle_notify = false;     // ext_idle_notifier_v1
  bool kde_idle = false;            // org_kde_kwin_idle
  bool x_screen_saver = false;      // the MIT-SCREEN-SAVER extension
};

enum class Source { kNone, kGnome, kExtIdleNotify, kKdeIdle, kX11 };

// GNOME's own monitor first: it honours the session's inhibitors, and in
// GNOME's Xorg session the X idle time would not. Then the Wayland
// protocols, the newer one first; the X server's idle time last, since under
// Wayland it moves only with X clients' input.
Source ChooseSource(const SessionOffers& offers);
const char* SourceName(Source source);

// A screen-saver daemon of the session's own that runs the saver already.
struct Hosts {
  bool xscreensaver = false;
  bool mate_screensaver = false;
};

// The launcher's state between the idle source's events and the saver's
// life. Messages it returns go to stderr.
class Launcher {
 public:
  enum class Action { kNothing, kStartSaver };

  // The session has now been idle for the wait. Nothing starts while our
  // saver runs or while a host daemon does the job.
  Action OnIdle(const Hosts& hosts) const;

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
