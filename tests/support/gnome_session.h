// A GNOME session for the idle launcher: a headless mutter on a session bus
// of its own, run as an unprivileged user, serves GNOME's idle monitor;
// pointer input comes through mutter's remote-desktop interface
// (tests/support/gnome_input.cpp). The launcher in `bin` starts in it once
// mutter is ready.
#ifndef MOZARU_TESTS_SUPPORT_GNOME_SESSION_H_
#define MOZARU_TESTS_SUPPORT_GNOME_SESSION_H_

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "tests/support/process.h"
#include "tests/support/system_user.h"

namespace mozaru::e2e {

class GnomeSession {
 public:
  // Whether mutter and dbus-run-session are installed (scripts/setup
  // installs them).
  static bool Available();

  // `root` is a folder of the caller's that everyone may enter; the
  // session's home is made in it. `bin` holds mozaru-idle and its saver;
  // `input` is the gnome_input helper.
  GnomeSession(const std::filesystem::path& root,
               const std::filesystem::path& bin,
               const std::filesystem::path& input);
  // Ends the launcher, then whatever of the session is left, and reaps it.
  ~GnomeSession();
  GnomeSession(const GnomeSession&) = delete;
  GnomeSession& operator=(const GnomeSession&) = delete;

  // mutter, then the input helper, then the launcher with this wait, all
  // on one session bus; `before` (a shell command ended by ";") runs once
  // mutter serves its idle monitor. The launcher starts on fresh input,
  // so that no wait has passed yet. An empty string, or why it failed.
  std::string Start(int wait_seconds, const std::string& before = "");

  // Moves the pointer and waits until mutter took the move.
  bool Nudge();

  const std::filesystem::path& home() const { return home_; }
  // The launcher's PID, once Start() succeeded.
  pid_t launcher() const { return launcher_.value_or(-1); }
  // Whether the session runs: its script ends with the launcher.
  bool Running() { return session_ && session_->Running(); }
  // What the session's programs said on stdout and stderr (the bus, the
  // launcher).
  std::string Output() const;

 private:
  bool Said(const std::string& word) const;
  size_t Moves() const;

  std::filesystem::path bin_, input_helper_, home_;
  TestUser user_;
  std::unique_ptr<Process> session_;
  std::optional<pid_t> launcher_;
  int input_ = -1;
};

}  // namespace mozaru::e2e

#endif  // MOZARU_TESTS_SUPPORT_GNOME_SESSION_H_
