#include "tests/support/kwin_bed.h"

#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "tests/support/files.h"
#include "tests/support/proc.h"
#include "tests/support/wait.h"

namespace mozaru::e2e {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr auto kReadyTimeout = 60s;
constexpr char kSocket[] = "mozaru-kwin";

// NUL-separated fields of a process's command line.
std::vector<std::string> CommandLine(pid_t pid) {
  std::vector<std::string> fields;
  std::string field;
  for (char c : test::ReadFile("/proc/" + std::to_string(pid) + "/cmdline")) {
    if (c == '\0') {
      fields.push_back(field);
      field.clear();
    } else {
      field += c;
    }
  }
  return fields;
}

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
    : session_("mozaru-kwin-bed."),
      screenshot_helper_(session_.Place(screenshot_helper)) {
  const fs::path kwin = session_.Place("/usr/bin/kwin_wayland");
  Environment env = session_.Base();
  env["KWIN_WAYLAND_NO_PERMISSION_CHECKS"] = "1";
  env["KWIN_SCREENSHOT_NO_PERMISSION_CHECKS"] = "1";
  env["KWIN_COMPOSE"] = "O2";
  const std::string script =
      "echo \"$DBUS_SESSION_BUS_ADDRESS\" >\"$HOME/session-bus\"; " +
      session_.Watchdog("") + "exec '" + kwin.string() +
      "' --virtual --width " + std::to_string(Outputs()[0].width) +
      " --height " + std::to_string(Outputs()[0].height) + " --output-count " +
      std::to_string(Outputs().size()) + " --xwayland --socket " + kSocket;
  main_ = session_.Run(
      {"/usr/bin/dbus-run-session", "--", "/bin/sh", "-c", script}, env);
  const auto fail = [&](const std::string& what) {
    const std::string log = Log();
    session_.Stop(main_.get());
    throw std::runtime_error("KWin did not get ready (" + what +
                             "); its log:\n" + log);
  };
  const auto ready = [&](const std::function<bool()>& condition) {
    return WaitUntil([&] { return !main_->Running() || condition(); },
                     kReadyTimeout) &&
           main_->Running();
  };
  if (!ready([&] {
        bus_ = test::ReadFile(session_.home() / "session-bus");
        if (!bus_.empty() && bus_.back() == '\n') bus_.pop_back();
        return !bus_.empty() && fs::exists(session_.runtime() / kSocket);
      })) {
    fail("the Wayland socket");
  }
  if (!ready([&] {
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
  if (!ready([&] {
        return Gdbus({"introspect", "--session", "--dest", "org.kde.KWin",
                      "--object-path", "/org/kde/KWin/ScreenShot2"}) == 0;
      })) {
    fail("ScreenShot2");
  }
  if (!ready([&] { return FindXwayland(); })) fail("Xwayland");
  const std::string input = session_.StartInput(input_helper, Client());
  if (!input.empty()) fail(input);
  // The tests' small moves start from the middle of the first output, well
  // away from the screen edges, to which KWin binds actions.
  if (!session_.Input("moveto " + std::to_string(Outputs()[0].width / 2) + " " +
                      std::to_string(Outputs()[0].height / 2))) {
    fail("the pointer to the middle");
  }
}

KwinBed::~KwinBed() { session_.Stop(main_.get()); }

bool KwinBed::FindXwayland() {
  const std::string marker = "HOME=" + session_.home().string() + '\0';
  for (const ProcessEntry& p : LiveProcesses()) {
    if (p.exe != "/usr/bin/Xwayland" ||
        p.environment.find(marker) == std::string::npos) {
      continue;
    }
    const std::vector<std::string> argv = CommandLine(p.pid);
    if (argv.size() > 1 && argv[1].starts_with(":")) {
      x_display_ = argv[1];
      return true;
    }
  }
  return false;
}

Environment KwinBed::Client() const {
  Environment env = session_.Base();
  env["DBUS_SESSION_BUS_ADDRESS"] = bus_;
  env["XDG_SESSION_TYPE"] = "wayland";
  env["XDG_CURRENT_DESKTOP"] = "KDE";
  env["WAYLAND_DISPLAY"] = kSocket;
  return env;
}

Environment KwinBed::WaylandClient(Environment extra) const {
  Environment env = Client();
  env["GDK_BACKEND"] = "wayland";
  for (auto& [key, value] : extra) env[key] = value;
  return env;
}

Environment KwinBed::XClient(Environment extra) const {
  Environment env = Client();
  env["DISPLAY"] = x_display_;
  env["GDK_BACKEND"] = "x11";
  for (auto& [key, value] : extra) env[key] = value;
  return env;
}

int KwinBed::Gdbus(const std::vector<std::string>& arguments,
                   std::string* output) const {
  std::vector<std::string> argv = {"/usr/bin/gdbus"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return session_.RunToEnd(argv, Client(), output);
}

bool KwinBed::Keys(const std::vector<int>& codes) {
  // One key a round trip, as a hand presses them, not all in one batch.
  for (int code : codes) {
    if (!session_.Input("press " + std::to_string(code))) return false;
  }
  for (auto code = codes.rbegin(); code != codes.rend(); ++code) {
    if (!session_.Input("release " + std::to_string(*code))) return false;
  }
  return true;
}

bool KwinBed::Move(int dx, int dy) {
  return session_.Input("move " + std::to_string(dx) + " " +
                        std::to_string(dy));
}

bool KwinBed::Click() { return session_.Input("click"); }

std::optional<Screenshot> KwinBed::Grab() {
  static int counter = 0;
  const fs::path path =
      session_.home() / ("shot-" + std::to_string(counter++) + ".png");
  if (session_.RunToEnd({screenshot_helper_.string(), path.string()},
                        Client()) != 0) {
    return std::nullopt;
  }
  std::optional<Screenshot> shot = ReadPng(path);
  std::error_code error;
  fs::remove(path, error);
  return shot;
}

bool KwinBed::Lock() {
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
  return reply.find("true") != std::string::npos;
}

}  // namespace mozaru::e2e
