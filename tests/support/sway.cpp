/*
 * Runs a private headless sway with two outputs and Xwayland, as an unprivileged user in a
 * temporary folder, and gives tests ways to start clients in it and look at it. The constructor
 * starts sway and returns only once the Wayland socket, the outputs, Xwayland and its monitors
 * have been seen, collecting the display names and process ID that later methods use. Session
 * builds the environment that client commands share; Run and RunToEnd start programs as the same
 * user. State is asked for through swaymsg and pictures through grim. Stop undoes it all and
 * serves both the destructor and a failed start.
 */
#include "tests/support/sway.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/support/desktop.h"
#include "tests/support/proc.h"

namespace mozaru::e2e {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// A user of its own: the xscreensaver test ends every process of its user
// "mozaru-test" when it finishes, and runs beside these tests.
constexpr char kUser[] = "mozaru-sway";
constexpr milliseconds kReadyTimeout{30000};
constexpr milliseconds kCommandTimeout{15000};

// A file that cannot be opened gives an empty string, which Alive takes to mean that the process
// has gone.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Running, as opposed to gone or a zombie that waits for its reaper.
bool Alive(pid_t pid) {
  const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  const size_t paren = stat.rfind(')');
  return paren != std::string::npos && paren + 2 < stat.size() &&
         stat[paren + 2] != 'Z';
}

void RequireProgram(const char* path, const char* package) {
  if (access(path, X_OK) != 0) {
    throw std::runtime_error(std::string(path) + " is missing (install " +
                             package + ", as scripts/setup does)");
  }
}

}  // namespace

// The sizes and positions must agree with the config that the constructor writes, or its wait for
// the outputs times out. The second output begins at x = 1280, where the first ends.
// WaitForOutputs relies on the order of the entries.
const std::vector<Output>& Sway::Outputs() {
  static const std::vector<Output> outputs = {
      {"HEADLESS-1", 0, 0, 1280, 720},
      {"HEADLESS-2", 1280, 0, 1024, 768},
  };
  return outputs;
}

// Each stage needs the one before: the programs and the user, then the folders that user owns,
// then sway, then the checks in the order in which their results are needed. The programs are
// checked first so that a missing one is named at once instead of showing up as a timeout.
Sway::Sway() {
  RequireProgram("/usr/bin/sway", "sway");
  RequireProgram("/usr/bin/swaymsg", "sway");
  RequireProgram("/usr/bin/Xwayland", "xwayland");
  RequireProgram("/usr/bin/grim", "grim");
  RequireProgram("/usr/bin/xrandr", "x11-xserver-utils");
  RequireProgram("/usr/bin/setpriv", "util-linux");
  std::string why;
  const std::optional<TestUser> user = UnprivilegedTestUser(kUser, &why);
  if (!user) throw std::runtime_error(why);
  user_ = *user;
  // Xwayland is double-forked by sway; as a subreaper this process becomes
  // its parent and can reap it, where PID 1 of a container might not.
  prctl(PR_SET_CHILD_SUBREAPER, 1);

  char pattern[] = "/tmp/mozaru-sway.XXXXXX";
  if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
  folder_ = pattern;
  // mkdtemp makes the folder accessible to its owner alone; the test user must be able to pass
  // through it to reach the config and its own folders.
  chmod(folder_.c_str(), 0755);
  runtime_ = folder_ + "/run";
  home_ = folder_ + "/home";
  // The runtime folder must be the user's own and private to it.
  for (const std::string& dir : {runtime_, home_}) {
    mkdir(dir.c_str(), 0700);
    if (chown(dir.c_str(), user_.uid, user_.gid) != 0) {
      throw std::runtime_error("cannot chown " + dir);
    }
  }
  // "xwayland force" starts Xwayland at once instead of at the first X client; the constructor
  // waits for it before it runs any X client.
  std::ofstream(folder_ + "/config")
      << "output HEADLESS-1 mode 1280x720 position 0 0 scale 1\n"
         "output HEADLESS-2 mode 1024x768 position 1280 0 scale 1\n"
         "xwayland force\n"
         "default_border none\n"
         "default_floating_border none\n"
         "focus_follows_mouse no\n";
  chmod((folder_ + "/config").c_str(), 0644);
  // This has to be set before Session is called below, which passes it on to sway.
  lsan_options_ = ReadableLsanOptions(folder_);

  std::map<std::string, std::string> env = Session();
  // The headless backend makes two outputs without a screen, pixman renders in software without a
  // GPU, and the last setting lets sway start with no input device.
  env["WLR_BACKENDS"] = "headless";
  env["WLR_HEADLESS_OUTPUTS"] = "2";
  env["WLR_RENDERER"] = "pixman";
  env["WLR_LIBINPUT_NO_DEVICES"] = "1";
  sway_ = std::make_unique<Process>(
      CommandAs(user_, env, {"/usr/bin/sway", "-c", folder_ + "/config"}));

  // Waits for one condition but gives up at once if sway ends: the inner test then returns true to
  // stop the waiting, and the second look at Running tells that end apart from success.
  const auto check = [this](const std::function<bool()>& ready,
                            const std::string& what) {
    if (!WaitUntil(
            [&] {
              if (!sway_->Running()) return true;
              return ready();
            },
            kReadyTimeout) ||
        !sway_->Running()) {
      // The log and exit code are taken before Stop, which would itself end a running sway and so
      // hide whether it had ended on its own. Stop is called here because no destructor runs for
      // an object whose constructor throws.
      const std::string log = Log();
      const std::optional<int> code = sway_->WaitExit(milliseconds(0));
      Stop();
      throw std::runtime_error(
          "sway did not get ready (" + what + "); " +
          (code ? "it ended with " + std::to_string(*code) : "it runs") +
          "; its log:\n" + log);
    }
  };
  check(
      [this] {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(runtime_, error)) {
          const std::string name = entry.path().filename();
          // A lock file named like the socket, such as wayland-1.lock, lies beside it and must not
          // be taken for it.
          if (name.starts_with("wayland-") && !name.ends_with(".lock") &&
              entry.is_socket()) {
            wayland_display_ = name;
            return true;
          }
        }
        return false;
      },
      "Wayland socket");
  // The name sway gives its IPC socket holds its user and process IDs, so this relies on the
  // command that changes user becoming sway under the same PID.
  swaysock_ = runtime_ + "/sway-ipc." + std::to_string(user_.uid) + "." +
              std::to_string(sway_->pid()) + ".sock";
  check(
      [this] {
        std::string text;
        if (Swaymsg({"-p", "-t", "get_outputs"}, &text) != 0) return false;
        for (const Output& output : Outputs()) {
          // [\s\S]*? crosses line ends, which a dot does not. For the second output the text must
          // show "Output HEADLESS-2", then "Current mode: 1024x768", then "Position: 1280,0".
          const std::regex shown(
              "Output " + output.name +
              "[\\s\\S]*?Current mode: " + std::to_string(output.width) + "x" +
              std::to_string(output.height) + "[\\s\\S]*?Position: " +
              std::to_string(output.x) + "," + std::to_string(output.y));
          if (!std::regex_search(text, shown)) return false;
        }
        return true;
      },
      "outputs");
  check([this] { return FindXwayland(); }, "Xwayland");
  // Xwayland is a Wayland client itself and may learn of the outputs later than swaymsg reports
  // them, so they are checked again from the X side. This needs the x_display_ that FindXwayland
  // has just set.
  check(
      [this] {
        std::string text;
        return RunToEnd({"/usr/bin/xrandr", "--listmonitors"}, XClient(),
                        &text) == 0 &&
               text.find("Monitors: 2") != std::string::npos;
      },
      "Xwayland monitors");
}

Sway::~Sway() { Stop(); }

std::string Sway::Log() const { return sway_ ? sway_->Output() : ""; }

// Other Xwayland servers may run on the machine. Ours is the one whose environment holds this
// bed's runtime folder, a path unique to it. Its first argument is the display, such as ":1".
bool Sway::FindXwayland() {
  std::error_code error;
  const std::string mark = "XDG_RUNTIME_DIR=" + runtime_;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const std::string pid = entry.path().filename();
    // Only names made of digits are processes; this also keeps std::stoi below from meeting
    // anything else.
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::vector<std::string> cmdline =
        ProcFields(entry.path() / "cmdline");
    if (cmdline.size() < 2 || cmdline[0] != "Xwayland" ||
        !cmdline[1].starts_with(":")) {
      continue;
    }
    for (const std::string& variable : ProcFields(entry.path() / "environ")) {
      if (variable == mark) {
        x_display_ = cmdline[1];
        xwayland_pid_ = std::stoi(pid);
        return true;
      }
    }
  }
  return false;
}

// May run more than once: stopping_ silences the message about an early end, and xwayland_pid_ and
// folder_ are reset once dealt with. Sway goes first, with SIGTERM and then SIGKILL after ten
// seconds, since Xwayland follows it.
void Sway::Stop() {
  // A sway that ended before it was asked to explains failures of the test
  // that used it.
  if (sway_ && !sway_->Running() && !stopping_) {
    std::fprintf(stderr, "sway ended by itself with %d; its log:\n%s\n",
                 sway_->WaitExit(milliseconds(0)).value_or(-1), Log().c_str());
  }
  stopping_ = true;
  if (sway_ && sway_->Running()) {
    sway_->Signal(SIGTERM);
    if (!sway_->WaitExit(milliseconds(10000))) sway_->Signal(SIGKILL);
    sway_->WaitExit(milliseconds(5000));
  }
  // Xwayland ends by itself once sway has gone.
  if (xwayland_pid_ > 0) {
    const pid_t xwayland = xwayland_pid_;
    const bool ended = WaitUntil(
        [xwayland] {
          waitpid(xwayland, nullptr, WNOHANG);  // ours when reparented to us
          return !Alive(xwayland);
        },
        milliseconds(5000));
    if (!ended) {
      kill(xwayland, SIGKILL);
      WaitUntil([xwayland] { return !Alive(xwayland); }, milliseconds(2000));
    }
    // Collects an Xwayland that was killed just above; if it was reaped already, the call merely
    // fails.
    waitpid(xwayland, nullptr, WNOHANG);
    xwayland_pid_ = -1;
  }
  // The folder goes last, as the running sway has its sockets and config in it.
  if (!folder_.empty()) {
    std::error_code error;
    fs::remove_all(folder_, error);
    folder_.clear();
  }
}

std::map<std::string, std::string> Sway::Session() const {
  std::map<std::string, std::string> env = UserBaseEnvironment(home_, runtime_);
  // A sanitizer build's clients need the same options as every other
  // child, and their suppressions where the user can read them.
  AddSanitizerOptions(env, lsan_options_);
  return env;
}

// The caller's entries are written last and so replace the defaults, GDK_BACKEND included.
std::map<std::string, std::string> Sway::WaylandClient(
    std::map<std::string, std::string> extra) const {
  std::map<std::string, std::string> env = Session();
  env["WAYLAND_DISPLAY"] = wayland_display_;
  env["GDK_BACKEND"] = "wayland";
  for (auto& [key, value] : extra) env[key] = value;
  return env;
}

std::map<std::string, std::string> Sway::XClient(
    std::map<std::string, std::string> extra) const {
  std::map<std::string, std::string> env = Session();
  env["DISPLAY"] = x_display_;
  env["GDK_BACKEND"] = "x11";
  for (auto& [key, value] : extra) env[key] = value;
  return env;
}

// The environment travels inside the command that CommandAs builds, so Process is given no
// additions of its own.
std::unique_ptr<Process> Sway::Run(
    const std::vector<std::string>& argv,
    const std::map<std::string, std::string>& env, bool capture_output) const {
  return std::make_unique<Process>(CommandAs(user_, env, argv),
                                   std::map<std::string, std::string>{},
                                   capture_output);
}

// Returns -1 when the program outlives kCommandTimeout; the Process destructor then kills it on
// the way out. Output is filled in either case, so a caller can still report what was written.
int Sway::RunToEnd(const std::vector<std::string>& argv,
                   const std::map<std::string, std::string>& env,
                   std::string* output) const {
  std::unique_ptr<Process> process = Run(argv, env);
  const std::optional<int> code = process->WaitExit(kCommandTimeout);
  if (output != nullptr) *output = process->Output();
  return code.value_or(-1);
}

// The socket is named outright, so the environment need not carry it.
int Sway::Swaymsg(const std::vector<std::string>& arguments,
                  std::string* output) const {
  std::vector<std::string> argv = {"/usr/bin/swaymsg", "-s", swaysock_};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return RunToEnd(argv, Session(), output);
}

// The character after the number must end it, or PID 12 would also match a window of PID 123.
bool Sway::HasWindowOf(pid_t pid) const {
  std::string tree;
  if (Swaymsg({"-r", "-t", "get_tree"}, &tree) != 0) return false;
  return std::regex_search(
      tree, std::regex("\"pid\": *" + std::to_string(pid) + "[,}\\s]"));
}

// The harmless "nop" command serves as a question: swaymsg fails when no window meets the
// criteria, so its exit code tells whether the focused window belongs to pid. Only then is the
// focused output looked up.
std::optional<std::string> Sway::FocusedOutputOf(pid_t pid) const {
  // sway's criteria: the focused window, if it is one of this process's.
  if (Swaymsg({"[pid=" + std::to_string(pid) + " con_id=__focused__]",
               "nop"}) != 0) {
    return std::nullopt;
  }
  std::string outputs;
  if (Swaymsg({"-r", "-t", "get_outputs"}, &outputs) != 0) return std::nullopt;
  // Each output's name comes before its other fields.
  const std::regex field("\"name\": *\"([^\"]+)\"|\"focused\": *true");
  // The matches come in text order, and name holds the latest one seen. With HEADLESS-1 not
  // focused and HEADLESS-2 focused, the matches are two names and then the focus mark, which
  // returns HEADLESS-2.
  std::string name;
  for (auto it = std::sregex_iterator(outputs.begin(), outputs.end(), field);
       it != std::sregex_iterator(); ++it) {
    if (!(*it)[1].matched) return name;
    name = (*it)[1];
  }
  return std::nullopt;
}

// wtype makes a virtual keyboard that lasts as long as its connection. It sleeps for 3600000 ms,
// an hour, before it would press F24, so the caller has a keyboard without key presses for as long
// as it keeps the returned Process.
std::unique_ptr<Process> Sway::AddKeyboard() const {
  RequireProgram("/usr/bin/wtype", "wtype");
  std::map<std::string, std::string> env = Session();
  env["WAYLAND_DISPLAY"] = wayland_display_;
  std::unique_ptr<Process> keyboard =
      Run({"/usr/bin/wtype", "-s", "3600000", "-k", "F24"}, env);
  std::string seats;
  const bool added = WaitUntil(
      [&] {
        return Swaymsg({"-t", "get_seats"}, &seats) == 0 &&
               seats.find("keyboard") != std::string::npos;
      },
      kCommandTimeout);
  if (!added) {
    throw std::runtime_error("no keyboard on the seat: " + seats +
                             keyboard->Output());
  }
  return keyboard;
}

// The file goes into home_ because grim runs as the test user, who can write there. An empty
// output name leaves out -o, and grim then takes all outputs in one picture.
std::optional<Screenshot> Sway::Grab(const std::string& output) const {
  static int counter = 0;
  const std::string path =
      home_ + "/grim-" + std::to_string(counter++) + ".png";
  std::map<std::string, std::string> env = Session();
  env["WAYLAND_DISPLAY"] = wayland_display_;
  std::vector<std::string> argv = {"/usr/bin/grim"};
  if (!output.empty()) argv.insert(argv.end(), {"-o", output});
  argv.push_back(path);
  if (RunToEnd(argv, env) != 0) return std::nullopt;
  std::optional<Screenshot> shot = ReadPng(path);
  fs::remove(path);
  return shot;
}

// Both pictures are taken anew on each try and left in first and second, so after a timeout the
// caller still has the last ones to examine. Either is nullopt if its grab failed, and shown is
// then not called.
bool Sway::WaitForOutputs(
    const std::function<bool(const Screenshot&, const Screenshot&)>& shown,
    std::optional<Screenshot>* first, std::optional<Screenshot>* second) const {
  return WaitUntil(
      [&] {
        *first = Grab(Outputs()[0].name);
        *second = Grab(Outputs()[1].name);
        return *first && *second && shown(**first, **second);
      },
      kSwayTimeout);
}

}  // namespace mozaru::e2e
