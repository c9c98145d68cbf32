// A headless sway with two outputs side by side and Xwayland, for tests of
// the programs on Wayland and on Xwayland:
//
//   HEADLESS-1  1280 x 720 at (0, 0)      monitor 0, the saver's primary
//   HEADLESS-2  1024 x 768 at (1280, 0)
//
// sway refuses to run as root, so a root test runs sway and every client as
// the unprivileged user "mozaru-sway" (made once with useradd when it is
// missing); any other user runs them as itself. Clients get a clean
// environment: only the session's variables, HOME in the sway folder.
//
// A machine without sway, Xwayland or grim makes the constructor throw with
// the reason: these tests fail, they never skip.
#ifndef MOZARU_TESTS_SUPPORT_SWAY_H_
#define MOZARU_TESTS_SUPPORT_SWAY_H_

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/system_user.h"
#include "tests/support/x_harness.h"

namespace mozaru::e2e {

struct Output {
  std::string name;
  int x, y, width, height;
};

// How long a test waits for a client of a Sway to come to a state (a
// window, a picture, its end) before it fails.
constexpr std::chrono::milliseconds kSwayTimeout{20000};

class Sway {
 public:
  // Starts sway and waits until its outputs, its IPC and Xwayland are ready.
  Sway();
  // SIGTERMs sway, waits for it and its Xwayland, removes the folder.
  ~Sway();

  Sway(const Sway&) = delete;
  Sway& operator=(const Sway&) = delete;

  static const std::vector<Output>& Outputs();

  uid_t uid() const { return user_.uid; }
  gid_t gid() const { return user_.gid; }
  // A folder the clients' user owns, for files that they write.
  const std::string& home() const { return home_; }
  // Xwayland's ":N".
  const std::string& x_display() const { return x_display_; }

  // The environment of a GTK client on the Wayland backend, or on X11
  // through Xwayland; extra entries are added.
  std::map<std::string, std::string> WaylandClient(
      std::map<std::string, std::string> extra = {}) const;
  std::map<std::string, std::string> XClient(
      std::map<std::string, std::string> extra = {}) const;

  // Starts argv as the clients' user with exactly env (PATH added). The
  // process's PID is the program's own.
  std::unique_ptr<Process> Run(const std::vector<std::string>& argv,
                               const std::map<std::string, std::string>& env,
                               bool capture_output = true) const;
  // Runs a command to its end (at most the timeout) and returns its exit
  // code; its output goes to *output when given.
  int RunToEnd(const std::vector<std::string>& argv,
               const std::map<std::string, std::string>& env,
               std::string* output = nullptr) const;

  // swaymsg with these arguments; its exit code, and its output in *output.
  int Swaymsg(const std::vector<std::string>& arguments,
              std::string* output = nullptr) const;
  // Whether sway shows a window of this process (its "pid" in the tree).
  bool HasWindowOf(pid_t pid) const;
  // The output of the window that has the keyboard focus, when a window of
  // this process has it.
  std::optional<std::string> FocusedOutputOf(pid_t pid) const;
  // A keyboard on the seat for as long as the process runs (wtype's
  // virtual keyboard, asleep): headless sway has no input device, and
  // without a keyboard no client gets the keyboard focus.
  std::unique_ptr<Process> AddKeyboard() const;
  // One output's picture as grim takes it, or the whole layout's for an
  // empty name; nullopt when grim fails.
  std::optional<Screenshot> Grab(const std::string& output) const;
  // Takes the pictures of the two outputs until shown holds for them or
  // kSwayTimeout passes; whether it held. The last pictures stay in *first
  // and *second, nullopt where grim failed.
  bool WaitForOutputs(
      const std::function<bool(const Screenshot&, const Screenshot&)>& shown,
      std::optional<Screenshot>* first,
      std::optional<Screenshot>* second) const;

 private:
  std::map<std::string, std::string> Session() const;
  bool FindXwayland();
  void Stop();
  std::string Log() const;

  TestUser user_;
  std::string folder_;
  std::string lsan_options_;
  std::string runtime_;
  std::string home_;
  std::string wayland_display_;
  std::string swaysock_;
  std::string x_display_;
  pid_t xwayland_pid_ = -1;
  bool stopping_ = false;
  std::unique_ptr<Process> sway_;
};

}  // namespace mozaru::e2e

#endif  // MOZARU_TESTS_SUPPORT_SWAY_H_
