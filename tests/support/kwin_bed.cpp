/*
 * Runs KWin on virtual outputs for the end-to-end tests. The constructor starts it inside a
 * private session bus and waits in turn for the socket, the outputs, the screenshot interface,
 * Xwayland and the input helper, and any step that fails throws with KWin's log. Later calls use
 * what those waits established: keys go through the input helper, screenshots through a helper
 * program run as a Wayland client, and locking over D-Bus.
 */
#include "tests/support/kwin_bed.h"

#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "tests/support/proc.h"
#include "tests/support/wait.h"

namespace mozaru::e2e {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The same name goes to the base class and to KWin's --socket option, and the constructor waits
// for a file of this name in the runtime folder.
constexpr char kSocket[] = "mozaru-kwin";

}  // namespace

bool KwinBed::Available() {
  for (const char* program :
       {"/usr/bin/kwin_wayland", "/usr/bin/dbus-run-session", "/usr/bin/gdbus",
        "/usr/bin/wayland-info", "/usr/bin/Xwayland"}) {
    if (access(program, X_OK) != 0) return false;
  }
  return true;
}

const std::vector<Output>& KwinBed::Outputs() const {
  // The names must match what wayland-info prints, since the constructor searches for them. KWin
  // is given one size for all outputs, taken from the first entry, so both entries have to share
  // it, and the second one's left edge is the first one's width.
  static const std::vector<Output> outputs = {
      {"Virtual-0", 0, 0, 1920, 1080},
      {"Virtual-1", 1920, 0, 1920, 1080},
  };
  return outputs;
}

bool KwinBed::Offers(Offer offer) const {
  switch (offer) {
    case Offer::kKeys:
    case Offer::kNewWindowAbove:
    case Offer::kPointer:
    case Offer::kLock:
      return true;
    // While the saver runs Alt+Tab opens no switcher and moves no focus
    // here: GDK's keyboard grab asks KWin to inhibit its shortcuts, and
    // the keys go to the saver.
    case Offer::kAltTab:
    case Offer::kOverview:
    case Offer::kUnlock:
    case Offer::kFocusProbe:
      return false;
  }
  return false;
}

KwinBed::KwinBed(const fs::path& input_helper,
                 const fs::path& screenshot_helper)
    : SessionBed("mozaru-kwin-bed.", "KDE", kSocket),
      screenshot_helper_(session_.Place(screenshot_helper)) {
  const fs::path kwin = session_.Place("/usr/bin/kwin_wayland");
  Environment env = session_.Base();
  env["KWIN_WAYLAND_NO_PERMISSION_CHECKS"] = "1";
  env["KWIN_SCREENSHOT_NO_PERMISSION_CHECKS"] = "1";
  env["KWIN_COMPOSE"] = "O2";
  // The bus address is saved before exec, because nothing after that line of the script runs once
  // KWin has replaced the shell. With the two outputs the options read "--width 1920 --height 1080
  // --output-count 2".
  const std::string script =
      "echo \"$DBUS_SESSION_BUS_ADDRESS\" >\"$HOME/session-bus\"; " +
      session_.Watchdog("") + "exec '" + kwin.string() +
      "' --virtual --width " + std::to_string(Outputs()[0].width) +
      " --height " + std::to_string(Outputs()[0].height) + " --output-count " +
      std::to_string(Outputs().size()) + " --xwayland --socket " + kSocket;
  main_ = session_.Run(
      {"/usr/bin/dbus-run-session", "--", "/bin/sh", "-c", script}, env);
  // The log is collected before the session is stopped and then travels in the exception.
  const auto fail = [&](const std::string& what) {
    const std::string log = Log();
    session_.Stop(main_.get());
    throw std::runtime_error("KWin did not get ready (" + what +
                             "); its log:\n" + log);
  };
  // Both are needed to go on: the bus address for the gdbus calls and the socket for Wayland
  // clients such as wayland-info.
  if (!Ready([&] {
        return ReadBus() && fs::exists(session_.runtime() / kSocket);
      })) {
    fail("the Wayland socket");
  }
  // A socket file alone does not show that KWin serves clients. This wait ends only when a client
  // has connected and seen every expected output, for instance "name: Virtual-1".
  if (!Ready([&] {
        std::string text;
        if (session_.RunToEnd({"/usr/bin/wayland-info"}, Client(), &text) !=
            0) {
          return false;
        }
        for (const Output& output : Outputs()) {
          if (text.find("name: " + output.name) == std::string::npos) {
            return false;
          }
        }
        return true;
      })) {
    fail("the outputs");
  }
  // Introspection succeeds once the object is on the bus and takes no picture, so it can be
  // repeated freely.
  if (!Ready([&] {
        return Gdbus({"introspect", "--session", "--dest", "org.kde.KWin",
                      "--object-path", "/org/kde/KWin/ScreenShot2"}) == 0;
      })) {
    fail("ScreenShot2");
  }
  // Besides waiting, this fills x_display_ with the display that Xwayland was given.
  if (!Ready([&] { return FindXwayland(); })) fail("Xwayland");
  const std::string input = session_.StartInput(input_helper, Client());
  if (!input.empty()) fail(input);
  // The tests' small moves start from the middle of the first output, well
  // away from the screen edges, to which KWin binds actions.
  if (!session_.Input("moveto " + std::to_string(Outputs()[0].width / 2) + " " +
                      std::to_string(Outputs()[0].height / 2))) {
    fail("the pointer to the middle");
  }
}

bool KwinBed::FindXwayland() {
  // The session's own HOME tells its Xwayland from that of another session on the same machine.
  // The closing NUL makes the whole value match, not just a prefix of it.
  const std::string marker = "HOME=" + session_.home().string() + '\0';
  for (const ProcessEntry& p : LiveProcesses()) {
    if (p.exe != "/usr/bin/Xwayland" ||
        p.environment.find(marker) == std::string::npos) {
      continue;
    }
    const std::vector<std::string> argv =
        ProcFields("/proc/" + std::to_string(p.pid) + "/cmdline");
    // Xwayland gets its display as first argument, such as ":1". The size check covers a process
    // that ended after the listing, whose command line then reads as empty.
    if (argv.size() > 1 && argv[1].starts_with(":")) {
      x_display_ = argv[1];
      return true;
    }
  }
  return false;
}

bool KwinBed::Keys(const std::vector<int>& codes) {
  // One key a round trip, as a hand presses them, not all in one batch.
  for (int code : codes) {
    if (!session_.Input("press " + std::to_string(code))) return false;
  }
  // Keys are released in reverse order, so a modifier outlasts the key it modifies: for 56 and 15
  // the sequence is press 56, press 15, release 15, release 56.
  for (auto code = codes.rbegin(); code != codes.rend(); ++code) {
    if (!session_.Input("release " + std::to_string(*code))) return false;
  }
  return true;
}

std::optional<Screenshot> KwinBed::Grab() {
  return GrabWith([&](const fs::path& path) {
    return session_.RunToEnd({screenshot_helper_.string(), path.string()},
                             Client()) == 0;
  });
}

bool KwinBed::Lock() {
  // The call may return before the lock is in force, so success also needs Locked() to report true
  // within ten seconds; nullopt does not count.
  return Gdbus({"call", "--session", "--dest", "org.freedesktop.ScreenSaver",
                "--object-path", "/ScreenSaver", "--method",
                "org.freedesktop.ScreenSaver.Lock"}) == 0 &&
         WaitUntil([&] { return Locked() == std::optional<bool>(true); }, 10s);
}

std::optional<bool> KwinBed::Locked() {
  std::string reply;
  if (Gdbus({"call", "--session", "--dest", "org.freedesktop.ScreenSaver",
             "--object-path", "/ScreenSaver", "--method",
             "org.freedesktop.ScreenSaver.GetActive"},
            &reply) != 0) {
    return std::nullopt;
  }
  // gdbus prints the reply as a tuple, "(true,)" or "(false,)", so looking for the word is enough.
  return reply.find("true") != std::string::npos;
}

}  // namespace mozaru::e2e
