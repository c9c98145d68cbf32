// A real headless gnome-shell 43 under gnome-session, with two virtual
// monitors side by side and Xwayland:
//
//   monitor 0  1280 x 720 at (0, 0)
//   monitor 1  1024 x 768 at (1280, 0)
//
// The shell gets what a logged-in session gives it: a system bus of its
// own (a second dbus-daemon, so that it finds no login manager and runs
// without one), a display manager on it (the display_manager helper, so
// that it builds its lock screen) and a test-only extension that turns on
// its unsafe mode, so that Eval and Screenshot answer the tests. Input
// comes through mutter's remote-desktop interface (gnome_input).
#ifndef MOZARU_TESTS_SUPPORT_GNOME_SHELL_BED_H_
#define MOZARU_TESTS_SUPPORT_GNOME_SHELL_BED_H_

#include <filesystem>
#include <memory>
#include <string>

#include "tests/support/desktop_bed.h"

namespace mozaru::e2e {

class GnomeShellBed : public SessionBed {
 public:
  // Whether gnome-shell, gnome-session and dbus-run-session are installed.
  static bool Available();

  // Starts the session and waits until the shell is up with its overview
  // closed and input works; throws with the shell's log when it is not.
  GnomeShellBed(const std::filesystem::path& input_helper,
                const std::filesystem::path& display_manager);

  std::string Name() const override { return "gnome-shell"; }
  bool Offers(Offer offer) const override;
  const std::vector<Output>& Outputs() const override;

  bool Keys(const std::vector<int>& codes) override;
  std::optional<Screenshot> Grab() override;
  std::optional<pid_t> FocusedPid() override;
  bool Lock() override;
  bool Unlock() override;
  std::optional<bool> Locked() override;
  bool ShowOverview(bool shown) override;
  std::optional<bool> OverviewShown() override;

  // Runs JavaScript in the shell; its JSON result, nullopt on an error.
  std::optional<std::string> Eval(const std::string& script) const;

 private:
  void WriteSession();
};

}  // namespace mozaru::e2e

#endif  // MOZARU_TESTS_SUPPORT_GNOME_SHELL_BED_H_
