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

class GnomeShellBed : public DesktopBed {
 public:
  // Whether gnome-shell, gnome-session and dbus-run-session are installed.
  static bool Available();

  // Starts the session and waits until the shell is up with its overview
  // closed and input works; throws with the shell's log when it is not.
  GnomeShellBed(const std::filesystem::path& input_helper,
                const std::filesystem::path& display_manager);
  ~GnomeShellBed() override;

  std::string Name() const override { return "gnome-shell"; }
  bool Offers(Offer offer) const override;
  const std::vector<Output>& Outputs() const override;
  Environment WaylandClient(Environment extra = {}) const override;
  Environment XClient(Environment extra = {}) const override;
  std::unique_ptr<Process> Run(const std::vector<std::string>& argv,
                               const Environment& env) const override {
    return session_.Run(argv, env);
  }
  uid_t uid() const override { return session_.uid(); }
  gid_t gid() const override { return session_.gid(); }
  std::filesystem::path home() const override { return session_.home(); }

  bool Keys(const std::vector<int>& codes) override;
  bool Move(int dx, int dy) override;
  bool Click() override;
  std::optional<Screenshot> Grab() override;
  std::optional<pid_t> FocusedPid() override;
  bool Lock() override;
  bool Unlock() override;
  std::optional<bool> Locked() override;
  bool ShowOverview(bool shown) override;
  std::optional<bool> OverviewShown() override;

  // Runs JavaScript in the shell; its JSON result, nullopt on an error.
  std::optional<std::string> Eval(const std::string& script) const;
  // gdbus on the session bus with these arguments; exit code and output.
  int Gdbus(const std::vector<std::string>& arguments,
            std::string* output = nullptr) const;
  std::string Log() { return main_ ? main_->Output() : ""; }

 private:
  void WriteSession();
  Environment Client() const;

  BedSession session_;
  std::unique_ptr<Process> main_;
  std::string bus_;
  std::string x_display_;
  std::string xauthority_;
};

}  // namespace mozaru::e2e

#endif  // MOZARU_TESTS_SUPPORT_GNOME_SHELL_BED_H_
