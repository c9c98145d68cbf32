// A real desktop as a test bed: a compositor of its own, started and ended
// by the test, run as an unprivileged user with its own HOME and runtime
// folder, with input from outside and probes of what it shows. Each kind of
// desktop (gnome_shell_bed.h, kwin_bed.h, sway_bed.h) offers what it can;
// Offers() says which of the cases a test table runs there.
#ifndef MOZARU_TESTS_SUPPORT_DESKTOP_BED_H_
#define MOZARU_TESTS_SUPPORT_DESKTOP_BED_H_

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/screenshot.h"
#include "tests/support/sway.h"
#include "tests/support/system_user.h"

namespace mozaru::e2e {

// Linux input event codes, as both remote-desktop interfaces take them.
namespace keys {
constexpr int kTab = 15;
constexpr int kA = 30;
constexpr int kLeftAlt = 56;
constexpr int kLeftMeta = 125;  // Super
}  // namespace keys

// What a bed can do beyond starting clients and taking pictures.
enum class Offer {
  kKeys,            // keyboard input to Wayland clients
  kPointer,         // pointer input to Wayland clients
  kAltTab,          // Alt+Tab moves the focus to another window
  kOverview,        // GNOME's overview (Super), its state probed
  kLock,            // a lock screen that the test can bring up
  kUnlock,          // ... and take down again
  kFocusProbe,      // which process's window has the keyboard focus
  kNewWindowAbove,  // a newly mapped window comes above a full-screen one
};

class DesktopBed {
 public:
  virtual ~DesktopBed() = default;

  virtual std::string Name() const = 0;
  virtual bool Offers(Offer offer) const = 0;
  // The outputs, in the coordinates of Grab()'s picture.
  virtual const std::vector<Output>& Outputs() const = 0;

  // The environment of a GTK client on the Wayland backend, or on X11
  // through Xwayland; extra entries are added. Both have the session bus.
  virtual Environment WaylandClient(Environment extra = {}) const = 0;
  virtual Environment XClient(Environment extra = {}) const = 0;
  // Starts argv as the bed's user with exactly env; the PID is the
  // program's own.
  virtual std::unique_ptr<Process> Run(const std::vector<std::string>& argv,
                                       const Environment& env) const = 0;
  virtual uid_t uid() const = 0;
  virtual gid_t gid() const = 0;
  // A folder the bed's user owns.
  virtual std::filesystem::path home() const = 0;

  // Input as from a real device, each returning once the compositor has
  // it. Keys are pressed in order and let go in reverse (a chord).
  virtual bool Keys(const std::vector<int>& codes) = 0;
  virtual bool Move(int dx, int dy) = 0;
  virtual bool Click() = 0;

  // The whole workspace (every output); nullopt when it cannot be taken.
  virtual std::optional<Screenshot> Grab() = 0;

  // Where offered (kFocusProbe): the PID of the focused window's client,
  // 0 for none; nullopt when it cannot be asked.
  virtual std::optional<pid_t> FocusedPid() { return std::nullopt; }
  // Where offered (kLock, kUnlock).
  virtual bool Lock() { return false; }
  virtual bool Unlock() { return false; }
  virtual std::optional<bool> Locked() { return std::nullopt; }
  // Where offered (kOverview).
  virtual bool ShowOverview(bool /*shown*/) { return false; }
  virtual std::optional<bool> OverviewShown() { return std::nullopt; }
};

// What the GNOME and KWin beds share: the bed's folder with the user's
// home and runtime folder in it, programs run as the user, an input helper
// fed through a pipe, and an end that takes every process of the bed with
// it (they all carry its HOME), and only those.
class BedSession {
 public:
  // Makes /tmp/PREFIX.XXXXXX with home/ and home/run/ for the user.
  explicit BedSession(const std::string& prefix);
  // Ends the bed's processes (SIGTERM, then SIGKILL for what is left),
  // reaps what this process adopted and removes the folder. Clients the
  // test started through Run() must be gone by then.
  ~BedSession();
  BedSession(const BedSession&) = delete;
  BedSession& operator=(const BedSession&) = delete;

  const std::filesystem::path& folder() const { return folder_; }
  const std::filesystem::path& home() const { return home_; }
  std::filesystem::path runtime() const { return home_ / "run"; }
  uid_t uid() const { return user_.uid; }
  gid_t gid() const { return user_.gid; }

  // A shell command ending in "&" that ends the shell that runs it (the
  // bed's main process, once it has exec'd) and the PIDs in `also` (shell
  // words) when this test process has gone. The kernel's parent-death signal
  // does not outlive the change of user, so a test that crashes would leave the
  // desktop running.
  std::string Watchdog(const std::string& also) const;

  // PATH, HOME, XDG_RUNTIME_DIR, the locale and the sanitizers' options.
  Environment Base() const;
  std::unique_ptr<Process> Run(const std::vector<std::string>& argv,
                               const Environment& env) const;
  // Runs to its end (at most 15 s); the exit code, the output in *output.
  int RunToEnd(const std::vector<std::string>& argv, const Environment& env,
               std::string* output = nullptr) const;
  // Writes a file the user owns, making its folders (also the user's).
  void WriteAsUser(const std::filesystem::path& path,
                   const std::string& content) const;
  // Copies a program into the bed's folder, where the user may run it.
  std::filesystem::path Place(const std::filesystem::path& program) const;

  // Starts the input helper (gnome_input, kwin_input) with env, its stdin
  // a pipe of ours; an empty string once it said "ready", or why not.
  std::string StartInput(const std::filesystem::path& helper,
                         const Environment& env);
  // Sends one command ("key 56 15", "move 5 0", "click") and waits for
  // the helper's "ok".
  bool Input(const std::string& command);
  std::string InputLog() const;

  // The end of the bed's main process comes first (it takes most of the
  // rest along); then everything left that carries the bed's HOME.
  void Stop(Process* main);

 private:
  std::filesystem::path folder_, home_;
  TestUser user_;
  std::string lsan_options_;
  std::unique_ptr<Process> Start(const std::vector<std::string>& argv,
                                 const Environment& env) const;

  // The PIDs of the programs started through Run(), which their Process
  // reaps.
  mutable std::set<pid_t> owned_;
  std::unique_ptr<Process> input_;
  int input_fd_ = -1;
  int serial_ = 0;
  bool stopped_ = false;
};

// A bed whose compositor runs in a BedSession on a session bus of its own,
// with Xwayland: the GNOME and KWin beds. It holds what both learn while
// they start (the bus, the X display) and gives their clients the same
// environment; each kind starts its compositor and says what it offers.
class SessionBed : public DesktopBed {
 public:
  ~SessionBed() override;

  Environment WaylandClient(Environment extra = {}) const override;
  Environment XClient(Environment extra = {}) const override;
  std::unique_ptr<Process> Run(const std::vector<std::string>& argv,
                               const Environment& env) const override {
    return session_.Run(argv, env);
  }
  uid_t uid() const override { return session_.uid(); }
  gid_t gid() const override { return session_.gid(); }
  std::filesystem::path home() const override { return session_.home(); }

  bool Move(int dx, int dy) override;
  bool Click() override;

  // gdbus on the session bus with these arguments; exit code and output.
  int Gdbus(const std::vector<std::string>& arguments,
            std::string* output = nullptr) const;
  std::string Log() { return main_ ? main_->Output() : ""; }

 protected:
  // prefix names the bed's folder; desktop is XDG_CURRENT_DESKTOP and
  // wayland_display the compositor's socket, both as its clients see them.
  SessionBed(const std::string& prefix, std::string desktop,
             std::string wayland_display);

  // The environment every client gets: the session bus and Wayland.
  Environment Client() const;
  // Whether condition came true while the main process still runs.
  bool Ready(const std::function<bool()>& condition) const;
  // Reads the session bus's address that the start script wrote.
  bool ReadBus();
  // A picture that take writes as a PNG file at the path it is given.
  std::optional<Screenshot> GrabWith(
      const std::function<bool(const std::filesystem::path&)>& take);

  BedSession session_;
  std::unique_ptr<Process> main_;
  std::string bus_;
  std::string x_display_;
  // Empty where Xwayland asks for no authority.
  std::string xauthority_;

 private:
  std::string desktop_;
  std::string wayland_display_;
};

// What org.gnome.Shell.Eval answered, from gdbus's text of its reply:
// "(true, 'false')" gives "false"; nullopt when the shell said it failed.
std::optional<std::string> EvalResult(const std::string& reply);

}  // namespace mozaru::e2e

#endif  // MOZARU_TESTS_SUPPORT_DESKTOP_BED_H_
