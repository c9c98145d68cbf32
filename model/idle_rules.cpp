#include "model/idle_rules.h"

#include <algorithm>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <string_view>

#include "model/settings.h"

namespace mozaru::idle {
namespace {

constexpr uint32_t kBlankLeadSeconds = 60;
constexpr uint32_t kEarliestSeconds = 30;

// Whole decimal seconds, digits only (no sign, no spaces), within range.
std::optional<int> ParseSeconds(std::string_view text) {
  // Nine digits fit a 32-bit int, so longer input is refused before it could overflow.
  if (text.empty() || text.size() > 9) return std::nullopt;
  int value = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value);
  // The end must be reached, or "30s" would pass as 30.
  if (error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  if (text.front() < '0' || text.front() > '9') return std::nullopt;
  if (value < 1 || value > kMaxWaitSeconds) return std::nullopt;
  return value;
}

Error BadWait(std::string_view text) {
  return Error{"--wait takes whole seconds from 1 to " +
               std::to_string(kMaxWaitSeconds) + ", not \"" +
               std::string(text) + "\""};
}

}  // namespace

Result<Options> ParseCommandLine(const std::vector<std::string>& arguments) {
  Options options;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& word = arguments[i];
    // Parsing goes on after --help or --version: a later unknown word is still an error, and the
    // last of the two commands wins.
    if (word == "--help" || word == "-h") {
      options.command = Command::kHelp;
    } else if (word == "--version") {
      options.command = Command::kVersion;
    } else if (word == "--wait" || word.starts_with("--wait=")) {
      std::string_view value;
      if (word == "--wait") {
        if (i + 1 == arguments.size()) return Error{"--wait needs SECONDS"};
        // The next word is taken whatever it looks like, so "--wait --help" fails as a bad wait.
        value = arguments[++i];
      } else {
        // Skips the 7 characters of "--wait="; with nothing after them the value is empty and
        // ParseSeconds() refuses it.
        value = std::string_view(word).substr(7);
      }
      const std::optional<int> seconds = ParseSeconds(value);
      if (!seconds) return BadWait(value);
      options.wait_seconds = *seconds;
    } else {
      return Error{"unknown option \"" + word + "\""};
    }
  }
  return options;
}

IdleSettings ReadIdleSettings(std::string_view data_ini) {
  const SettingsValues values = ToSettingsValues(ParseSettingsText(data_ini));
  return {values.idle_wait_s, values.idle_start};
}

int WaitSeconds(const Options& options, const IdleSettings& settings) {
  return options.wait_seconds.value_or(settings.wait_seconds);
}

StartTime StartAfter(int wait_seconds,
                     std::optional<uint32_t> gnome_idle_delay_seconds) {
  // The lower bound keeps a zero or negative wait from wrapping to a huge unsigned number.
  const uint32_t wait = static_cast<uint32_t>(std::max(wait_seconds, 1));
  if (!gnome_idle_delay_seconds || *gnome_idle_delay_seconds == 0 ||
      wait < *gnome_idle_delay_seconds) {
    return {wait * 1000, false};
  }
  const uint32_t delay = *gnome_idle_delay_seconds;
  // Comparing before subtracting keeps the unsigned result from wrapping. A wait of 300 s with a
  // delay of 300 s gives 240 s; with a delay of 60 s, which is not above 90, it gives 30 s.
  const uint32_t early = delay > kBlankLeadSeconds + kEarliestSeconds
                             ? delay - kBlankLeadSeconds
                             : kEarliestSeconds;
  // A wait shorter than 30 s already starts the saver before the blank.
  return {std::min(early, wait) * 1000, true};
}

std::string BlankDelayWarning(int wait_seconds, uint32_t idle_delay_seconds,
                              const StartTime& start) {
  return "the wait of " + std::to_string(wait_seconds) +
         " s is not shorter than GNOME's blank delay of " +
         std::to_string(idle_delay_seconds) +
         " s (Settings, Power, Screen Blank), so the saver starts after " +
         std::to_string(start.idle_ms / 1000) + " s of idleness instead";
}

Launcher::Action Launcher::OnIdle(const SessionNow& now) const {
  if (running_ || now.xscreensaver || now.mate_screensaver || now.locked) {
    return Action::kNothing;
  }
  return Action::kStartSaver;
}

Launcher::Action Launcher::OnCovered() const {
  return running_ ? Action::kEndSaver : Action::kNothing;
}

std::optional<std::string> Launcher::OnStartFailed(const std::string& why) {
  running_ = false;
  return Report("cannot start the saver: " + why);
}

std::optional<std::string> Launcher::OnEnded(End end) {
  running_ = false;
  // The signal is looked at first, because exit_code keeps its default of 0, which reads as
  // success, when only a signal is set.
  if (end.signal != 0) {
    // Being told to end is how a session or a user stops a saver, not a
    // fault of the saver's.
    if (end.signal == SIGTERM || end.signal == SIGINT || end.signal == SIGHUP ||
        end.signal == SIGKILL) {
      // `reported_` stays as it is: being stopped does not show that an earlier failure is cured.
      return std::nullopt;
    }
    return Report("the saver was ended by signal " +
                  std::to_string(end.signal));
  }
  if (end.exit_code != 0) {
    return Report("the saver failed with exit code " +
                  std::to_string(end.exit_code));
  }
  reported_.clear();
  return std::nullopt;
}

std::optional<std::string> Launcher::Report(std::string message) {
  // The text itself is compared, so exit code 1 twice is said once, but 1 followed by 2 is said
  // both times.
  if (message == reported_) return std::nullopt;
  reported_ = message;
  return message + "; it is tried again at the next idle period";
}

XIdleClock::Step XIdleClock::Observe(int64_t now_ms, uint64_t idle_ms,
                                     const std::function<bool()>& suspended) {
  if (idle_ms < wait_ms_) {
    return {false, static_cast<uint32_t>(wait_ms_ - idle_ms)};
  }
  // Readings of one idle period agree on its start to within the time a
  // query takes; a new period starts at least a wait after the one that
  // was reported, since that one reached the wait untouched.
  const int64_t start = now_ms - static_cast<int64_t>(idle_ms);
  if (reported_start_ && std::abs(start - *reported_start_) < wait_ms_ / 2) {
    return {false, wait_ms_};
  }
  // The period is not reported while suspended, so that the end of a
  // suspension starts the saver even where the server does not count it
  // as input.
  if (suspended()) return {false, wait_ms_};
  reported_start_ = start;
  return {true, wait_ms_};
}

}  // namespace mozaru::idle
