/*
 * Runs a headless gnome-shell session for the end-to-end tests and answers their requests. The
 * constructor writes the session's files, starts everything through one shell script and then
 * waits in steps until the shell, Xwayland and the input helper respond. After that, state is read
 * by running JavaScript through Eval, while locking, unlocking and screenshots are D-Bus calls and
 * keys go through the input helper. The order of the waits matters: the bus address comes before
 * the first call over that bus, and a settled, unlocked shell before anything is asked of its
 * overview.
 */
#include "tests/support/gnome_shell_bed.h"

#include <unistd.h>

#include <chrono>
#include <regex>
#include <stdexcept>

#include "tests/support/files.h"
#include "tests/support/wait.h"

namespace mozaru::e2e {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// One string serves as the extension's folder name, as the uuid in its metadata and as the entry
// in enabled-extensions. GNOME Shell loads an extension only when folder and uuid agree.
constexpr char kExtension[] = "unsafe-mode@mozaru.test";
// Names the .session file and is passed to gnome-session as --session, which finds the file by
// that name.
constexpr char kSessionName[] = "mozaru-headless";

}  // namespace

bool GnomeShellBed::Available() {
  for (const char* program :
       {"/usr/bin/gnome-shell", "/usr/bin/gnome-session",
        "/usr/bin/dbus-run-session", "/usr/bin/dbus-daemon", "/usr/bin/gdbus",
        "/usr/bin/gsettings", "/usr/bin/Xwayland", "/usr/bin/gjs"}) {
    if (access(program, X_OK) != 0) return false;
  }
  return true;
}

const std::vector<Output>& GnomeShellBed::Outputs() const {
  // The sizes also become the shell's --virtual-monitor arguments, in this order. The second
  // monitor's left edge, 1280, is the first one's width, so the two numbers have to change
  // together.
  static const std::vector<Output> outputs = {
      {"monitor 0", 0, 0, 1280, 720},
      {"monitor 1", 1280, 0, 1024, 768},
  };
  return outputs;
}

bool GnomeShellBed::Offers(Offer offer) const {
  // There is no default label, so a compiler that checks switches over enums can point out a newly
  // added Offer.
  switch (offer) {
    case Offer::kKeys:
    case Offer::kNewWindowAbove:
    case Offer::kPointer:
    case Offer::kAltTab:
    case Offer::kOverview:
    case Offer::kLock:
    case Offer::kUnlock:
    case Offer::kFocusProbe:
      return true;
  }
  return false;
}

void GnomeShellBed::WriteSession() {
  const fs::path home = session_.home();
  session_.WriteAsUser(home / ".config/gnome-session/sessions" /
                           (std::string(kSessionName) + ".session"),
                       "[GNOME Session]\nName=Headless shell\n"
                       "RequiredComponents=mozaru-headless-shell;\n");
  // With the two outputs the command ends in "--virtual-monitor 1280x720 --virtual-monitor
  // 1024x768". Positions are not passed: the coordinates in Outputs() count on the shell placing
  // the monitors side by side in the order given.
  std::string shell = "gnome-shell --headless --wayland";
  for (const Output& output : Outputs()) {
    shell += " --virtual-monitor " + std::to_string(output.width) + "x" +
             std::to_string(output.height);
  }
  // gnome-session resolves the RequiredComponents entry to the desktop file of the same name, so
  // this file name and the entry in the .session file must stay equal.
  session_.WriteAsUser(
      home / ".local/share/applications/mozaru-headless-shell.desktop",
      "[Desktop Entry]\nType=Application\nName=Headless shell\n"
      "Exec=" +
          shell +
          "\n"
          "X-GNOME-Autostart-Phase=DisplayServer\n"
          "X-GNOME-Provides=panel;windowmanager;\n"
          "X-GNOME-Autostart-Notify=true\n");
  const fs::path extension =
      home / ".local/share/gnome-shell/extensions" / kExtension;
  // The "unlock-dialog" mode keeps the extension enabled on the lock screen, where Locked() still
  // needs an answer from Eval.
  session_.WriteAsUser(
      extension / "metadata.json",
      std::string("{\"uuid\": \"") + kExtension +
          "\", \"name\": \"Unsafe mode for tests\", "
          "\"description\": \"Lets the tests call Eval and "
          "Screenshot.\", \"shell-version\": [\"43\"], "
          "\"session-modes\": [\"user\", \"unlock-dialog\"]}\n");
  session_.WriteAsUser(
      extension / "extension.js",
      "function init() {}\n"
      "function enable() { global.context.unsafe_mode = true; }\n"
      "function disable() {}\n");
}

GnomeShellBed::GnomeShellBed(const fs::path& input_helper,
                             const fs::path& display_manager)
    : SessionBed("mozaru-gnome-bed.", "GNOME", "wayland-0") {
  // gnome-session and the shell read these files as they start, so they must be in place before
  // the script runs.
  WriteSession();
  // The system bus is a second bus daemon of the session's kind: the
  // shell only needs one to be there, with GDM's stand-in on it. GNOME's
  // own blank is off, so that only the tests' launcher acts on idleness.
  const std::string script =
      "dbus-daemon --session --nofork --nopidfile "
      "--address=\"unix:path=$XDG_RUNTIME_DIR/system-bus\" & bus=$!; "
      "until [ -S \"$XDG_RUNTIME_DIR/system-bus\" ]; do sleep 0.02; done; "
      "export "
      "DBUS_SYSTEM_BUS_ADDRESS=\"unix:path=$XDG_RUNTIME_DIR/system-bus\"; "
      "'" +
      session_.Place(display_manager).string() +
      "' >\"$HOME/display-manager.log\" 2>&1 & dm=$!; "
      "until grep -q ready \"$HOME/display-manager.log\"; do "
      "kill -0 $dm || exit 1; sleep 0.02; done; "
      "gsettings set org.gnome.shell enabled-extensions \"['" +
      kExtension +
      "']\"; "
      "gsettings set org.gnome.desktop.session idle-delay 0; "
      "echo \"$DBUS_SESSION_BUS_ADDRESS\" >\"$HOME/session-bus\"; " +
      session_.Watchdog("$bus $dm") +
      "exec gnome-session --builtin --session=" + kSessionName;
  // dbus-run-session provides the session bus whose address the script saves for ReadBus. Inside
  // the script the order counts: the system bus socket must exist before the display manager
  // helper connects, and "ready" must be in its log before the shell starts. The kill -0 test ends
  // that wait when the helper has died. The final exec lets gnome-session take over the script's
  // process.
  main_ =
      session_.Run({"/usr/bin/dbus-run-session", "--", "/bin/sh", "-c", script},
                   session_.Base());
  // Takes the log first and then stops the session, so that the exception carries what the shell
  // had written up to the failure.
  const auto fail = [&](const std::string& what) {
    const std::string log = Log();
    session_.Stop(main_.get());
    throw std::runtime_error(
        "gnome-shell did not get ready (" + what + "); its log:\n" + log +
        test::ReadFile(session_.home() / "display-manager.log"));
  };
  if (!Ready([&] { return ReadBus(); })) fail("session bus");
  // Eval gives JSON text, hence the comparison with the string "false". While the shell does not
  // answer, the result is nullopt, which differs from it and keeps the wait going.
  if (!Ready([&] {
        return Eval("Main.layoutManager._startingUp") ==
               std::optional<std::string>("false");
      })) {
    fail("the shell's start");
  }
  // Only a definite false ends the wait; nullopt, meaning no answer, does not count as unlocked.
  if (!Ready([&] { return Locked() == std::optional<bool>(false); })) {
    fail("the screen shield");
  }
  // The overview opens at the start of a session.
  if (!Ready([&] {
        // The request is repeated on each try, because a hide sent while the overview is still
        // opening may not be the last word.
        ShowOverview(false);
        return OverviewShown() == std::optional<bool>(false);
      })) {
    fail("the overview closed");
  }
  if (!Ready([&] {
        std::smatch match;
        // The match refers to characters inside this string, so the string must outlive the
        // reading of match[1].
        const std::string log = Log();
        if (!std::regex_search(
                log, match, std::regex("Using public X11 display (:[0-9]+)"))) {
          return false;
        }
        // A log line with "Using public X11 display :3" gives ":3". The wait also needs the
        // authority file, so this may be assigned several times before both are found.
        x_display_ = match[1];
        std::error_code error;
        // The authority file ends in a varying suffix, so it is found by its prefix. With the
        // error code, a folder that cannot be opened yields an empty loop and another try instead
        // of an exception.
        for (const auto& entry :
             fs::directory_iterator(session_.runtime(), error)) {
          if (entry.path().filename().string().starts_with(
                  ".mutter-Xwaylandauth.")) {
            xauthority_ = entry.path().string();
          }
        }
        return !xauthority_.empty();
      })) {
    fail("Xwayland");
  }
  // An empty string means that the helper started; any other text is the reason, passed on to
  // fail.
  const std::string input = session_.StartInput(input_helper, Client());
  if (!input.empty()) fail(input);
  // The first key after the start only gives the seat its keyboard focus;
  // a Shift spends it.
  if (!Keys({42})) fail("the first key");
}

std::optional<std::string> GnomeShellBed::Eval(
    const std::string& script) const {
  std::string reply;
  // A failed call, for instance before the shell is on the bus, becomes nullopt, which the
  // constructor's waits read as "not yet".
  if (Gdbus({"call", "--session", "--dest", "org.gnome.Shell", "--object-path",
             "/org/gnome/Shell", "--method", "org.gnome.Shell.Eval", script},
            &reply) != 0) {
    return std::nullopt;
  }
  return EvalResult(reply);
}

bool GnomeShellBed::Keys(const std::vector<int>& codes) {
  // The whole chord travels as one command: codes 56 and 15 become "key 56 15".
  std::string command = "key";
  for (int code : codes) command += " " + std::to_string(code);
  return session_.Input(command);
}

std::optional<Screenshot> GnomeShellBed::Grab() {
  return GrabWith([&](const fs::path& path) {
    std::string reply;
    // The two "false" arguments leave the pointer out of the picture and suppress the flash.
    return Gdbus({"call", "--session", "--dest", "org.gnome.Shell.Screenshot",
                  "--object-path", "/org/gnome/Shell/Screenshot", "--method",
                  "org.gnome.Shell.Screenshot.Screenshot", "false", "false",
                  path.string()},
                 &reply) == 0;
  });
}

std::optional<pid_t> GnomeShellBed::FocusedPid() {
  // Without a focused window the script yields 0, so the caller gets a PID of 0; nullopt is kept
  // for a shell that gave no answer.
  const std::optional<std::string> pid = Eval(
      "global.display.focus_window ? global.display.focus_window.get_pid() "
      ": 0");
  if (!pid || pid->empty()) return std::nullopt;
  return std::stoi(*pid);
}

bool GnomeShellBed::Lock() {
  // A successful call only says that the request was accepted, so the state is polled for up to
  // ten seconds until the shield reports itself locked.
  return Gdbus({"call", "--session", "--dest", "org.gnome.Shell.ScreenShield",
                "--object-path", "/org/gnome/ScreenSaver", "--method",
                "org.gnome.ScreenSaver.Lock"}) == 0 &&
         WaitUntil([&] { return Locked() == std::optional<bool>(true); }, 10s);
}

bool GnomeShellBed::Unlock() {
  return Gdbus({"call", "--session", "--dest", "org.gnome.Shell.ScreenShield",
                "--object-path", "/org/gnome/ScreenSaver", "--method",
                "org.gnome.ScreenSaver.SetActive", "false"}) == 0 &&
         WaitUntil([&] { return Locked() == std::optional<bool>(false); }, 10s);
}

std::optional<bool> GnomeShellBed::Locked() {
  const std::optional<std::string> locked = Eval("Main.screenShield.locked");
  if (!locked) return std::nullopt;
  return *locked == "true";
}

bool GnomeShellBed::ShowOverview(bool shown) {
  // True means that the shell ran the script, not that the overview has finished changing;
  // OverviewShown() tells its state.
  return Eval(shown ? "Main.overview.show()" : "Main.overview.hide()")
      .has_value();
}

std::optional<bool> GnomeShellBed::OverviewShown() {
  const std::optional<std::string> shown = Eval("Main.overview.visible");
  if (!shown) return std::nullopt;
  return *shown == "true";
}

}  // namespace mozaru::e2e
