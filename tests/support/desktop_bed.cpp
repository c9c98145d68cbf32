/*
 * Runs a private desktop session as an unprivileged user and clears it away afterwards. BedSession
 * makes the folders, starts programs through Run() and notes their PIDs in owned_; Stop() then
 * finds the remaining processes by the HOME in their environment and uses owned_ to tell which
 * zombies to leave alone. Input commands travel through a named pipe to a helper, whose numbered
 * answers are searched for in its output. SessionBed builds the clients' environments on top of
 * this, and they are complete only once bus_ and x_display_ have been filled in during the start.
 */
#include "tests/support/desktop_bed.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <set>
#include <stdexcept>
#include <utility>

#include "tests/support/desktop.h"
#include "tests/support/files.h"
#include "tests/support/proc.h"
#include "tests/support/system_user.h"
#include "tests/support/wait.h"

namespace mozaru::e2e {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Bounds a RunToEnd(), the input helper's start and each input command; kReadyTimeout bounds each
// wait in Ready().
constexpr auto kCommandTimeout = 15s;
constexpr auto kReadyTimeout = 60s;

// The zombies among this process's children that ran as uid.
std::vector<pid_t> ZombieChildren(uid_t uid) {
  std::vector<pid_t> zombies;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename();
    // /proc holds other entries too; only names made of digits are processes, which also keeps
    // std::stoi() below from failing.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string status = test::ReadFile(entry.path() / "status");
    // The value runs from behind "\nKey:\t" (the 3 counts newline, colon and tab) to the next tab
    // or newline, so "Uid:\t1000\t1000" gives the real user ID "1000". The leading newline ties
    // the key to the start of a line.
    const auto field = [&](const std::string& key) {
      const size_t at = status.find("\n" + key + ":\t");
      return at == std::string::npos
                 ? std::string()
                 : status.substr(
                       at + key.size() + 3,
                       status.find_first_of("\t\n", at + key.size() + 3) -
                           (at + key.size() + 3));
    };
    if (field("State").starts_with("Z") &&
        field("PPid") == std::to_string(getpid()) &&
        field("Uid") == std::to_string(uid)) {
      zombies.push_back(std::stoi(name));
    }
  }
  return zombies;
}

void GiveAway(const fs::path& path, uid_t uid, gid_t gid) {
  if (chown(path.c_str(), uid, gid) != 0) {
    throw std::runtime_error("cannot give " + path.string() + " away");
  }
}

}  // namespace

BedSession::BedSession(const std::string& prefix) {
  std::string error;
  const std::optional<TestUser> user = UnprivilegedTestUser(&error);
  if (!user) throw std::runtime_error(error);
  user_ = *user;
  // dbus-run-session and the compositors leave their daemons to whoever
  // adopts them; this process does, so that it can reap them.
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  folder_ = test::MakeTempFolder(prefix);
  fs::permissions(folder_, fs::perms(0755));
  home_ = folder_ / "home";
  // home_ comes first because runtime() lies in it. The XDG base directory specification wants the
  // runtime folder owned by its user with mode 0700; the bed's folder above stays at 0755 so that
  // the user can get through to both.
  for (const fs::path& path : {home_, runtime()}) {
    fs::create_directories(path);
    fs::permissions(path, fs::perms(0700));
    GiveAway(path, user_.uid, user_.gid);
  }
  // A sanitizer build's clients need its suppressions where the user can
  // read them.
  lsan_options_ = ReadableLsanOptions(folder_);
}

BedSession::~BedSession() {
  // SessionBed has called Stop() with its main process by now; this is for a session used without
  // one.
  if (!stopped_) Stop(nullptr);
  std::error_code error;
  fs::remove_all(folder_, error);
}

// In a subshell $$ is still the PID of the outer shell, and exec keeps that PID, so the kill
// reaches the program the shell has turned into. With test PID 1234 and "$bus" the text is "(while
// [ -d /proc/1234 ]; do sleep 1; done; kill $$ $bus) & ".
std::string BedSession::Watchdog(const std::string& also) const {
  return "(while [ -d /proc/" + std::to_string(getpid()) +
         " ]; do sleep 1; done; kill $$ " + also + ") & ";
}

Environment BedSession::Base() const {
  Environment env = UserBaseEnvironment(home_, runtime());
  AddSanitizerOptions(env, lsan_options_);
  return env;
}

std::unique_ptr<Process> BedSession::Run(const std::vector<std::string>& argv,
                                         const Environment& env) const {
  std::unique_ptr<Process> process = Start(argv, env);
  // Stop() must not reap this child, or the Process would find its exit code gone.
  owned_.insert(process->pid());
  return process;
}

std::unique_ptr<Process> BedSession::Start(const std::vector<std::string>& argv,
                                           const Environment& env) const {
  return std::make_unique<Process>(CommandAs(user_, env, argv));
}

int BedSession::RunToEnd(const std::vector<std::string>& argv,
                         const Environment& env, std::string* output) const {
  std::unique_ptr<Process> process = Run(argv, env);
  const std::optional<int> code = process->WaitExit(kCommandTimeout);
  if (output != nullptr) *output = process->Output();
  // -1 stands for a program that gave no exit code within the timeout.
  return code.value_or(-1);
}

void BedSession::WriteAsUser(const fs::path& path,
                             const std::string& content) const {
  fs::path made;
  // path must lie under home_. For home_/a/b/f the parts are a and b, so made is home_/a, then
  // home_/a/b; only folders made here change owner. A file directly in home_ gives the single part
  // ".", which exists, and nothing is made.
  for (const fs::path& part : path.parent_path().lexically_relative(home_)) {
    made = made.empty() ? home_ / part : made / part;
    if (!fs::exists(made)) {
      fs::create_directory(made);
      GiveAway(made, user_.uid, user_.gid);
    }
  }
  test::WriteFile(path, content);
  GiveAway(path, user_.uid, user_.gid);
}

fs::path BedSession::Place(const fs::path& program) const {
  const fs::path bin = folder_ / "bin";
  fs::create_directories(bin);
  fs::permissions(bin, fs::perms(0755));
  const fs::path copy = bin / program.filename();
  fs::copy_file(program, copy, fs::copy_options::overwrite_existing);
  fs::permissions(copy, fs::perms(0755));
  return copy;
}

std::string BedSession::StartInput(const fs::path& helper,
                                   const Environment& env) {
  const fs::path pipe = folder_ / "input";
  if (mkfifo(pipe.c_str(), 0600) != 0) return "cannot make the input pipe";
  GiveAway(pipe, user_.uid, user_.gid);
  // Opened for reading too, so that opening never waits for the helper
  // and the helper sees the end of its input only when the bed ends.
  input_fd_ = open(pipe.c_str(), O_RDWR | O_CLOEXEC);
  if (input_fd_ < 0) return "cannot open the input pipe";
  // The words after the script become $0 and $1, so the paths need no quoting of their own. exec
  // puts the helper in the shell's place, under the PID that Run() noted.
  input_ = Run({"/bin/sh", "-c", "exec \"$0\" <\"$1\"", Place(helper).string(),
                pipe.string()},
               env);
  // The wait also ends when the helper dies, so Running() is asked once more: a helper that said
  // "ready" and quit counts as failed.
  if (!WaitUntil(
          [&] {
            return !input_->Running() ||
                   input_->Output().find("ready\n") != std::string::npos;
          },
          kCommandTimeout) ||
      !input_->Running()) {
    return "the input helper is not ready: " + input_->Output();
  }
  return "";
}

bool BedSession::Input(const std::string& command) {
  if (input_fd_ < 0) return false;
  const std::string serial = std::to_string(++serial_);
  const std::string line = serial + " " + command + "\n";
  if (write(input_fd_, line.data(), line.size()) !=
      static_cast<ssize_t>(line.size())) {
    return false;
  }
  // The number keeps an earlier answer from passing for this one, and the leading newline keeps
  // "13 ok" from matching command 3. Command 1 finds its newline at the end of "ready".
  const std::string done = "\n" + serial + " ok\n";
  // The search is repeated after the wait because a dead helper ends it too; an answer given just
  // before the helper's end still counts.
  return WaitUntil(
             [&] {
               return !input_->Running() ||
                      input_->Output().find(done) != std::string::npos;
             },
             kCommandTimeout) &&
         input_->Output().find(done) != std::string::npos;
}

std::string BedSession::InputLog() const {
  return input_ ? input_->Output() : "";
}

void BedSession::Stop(Process* main) {
  stopped_ = true;
  // This process holds both ends of the pipe, and O_CLOEXEC keeps them from its children, so this
  // close is what gives the helper its end of input.
  if (input_fd_ >= 0) close(input_fd_);
  input_fd_ = -1;
  if (main && main->Running()) {
    main->Signal(SIGTERM);
    main->WaitExit(10s);
  }
  // Environment entries end in a zero byte; with it in the marker, a longer path that begins like
  // home_ does not match.
  const std::string marker = "HOME=" + home_.string() + '\0';
  std::set<pid_t> seen;
  // Scans afresh at each call, so processes forked in the meantime are found. seen keeps every PID
  // ever found, which the search for X locks needs after the processes have gone.
  const auto left = [&] {
    std::vector<pid_t> pids;
    for (const ProcessEntry& p : LiveProcesses()) {
      if (p.environment.find(marker) != std::string::npos) {
        pids.push_back(p.pid);
        seen.insert(p.pid);
      }
    }
    return pids;
  };
  // SIGKILL goes only to what is still there 5 s after SIGTERM.
  for (int signal : {SIGTERM, SIGKILL}) {
    for (pid_t pid : left()) kill(pid, signal);
    if (WaitUntil([&] { return left().empty(); }, 5s)) break;
  }
  input_.reset();
  // A main process that ignored SIGTERM may have ended only through the SIGKILL above.
  if (main) main->WaitExit(5s);
  // Those that were orphaned came to this process, some of them long before
  // (a daemon that failed at the start). Every zombie child of the bed's
  // user is reaped, but for the programs that a Process of the test owns:
  // a zombie left unreaped keeps its X display's lock looking alive and the
  // display taken for as long as the tests run.
  for (const pid_t pid : ZombieChildren(user_.uid)) {
    if (!owned_.contains(pid)) waitpid(pid, nullptr, WNOHANG);
  }
  // An X server ended by a signal leaves its lock and socket behind, and
  // in /tmp's sticky folder only their owner or root may remove them: the
  // next server of another user (sway's) would find the display taken.
  for (int display = 0; display < 100; ++display) {
    const fs::path lock = "/tmp/.X" + std::to_string(display) + "-lock";
    std::string text = test::ReadFile(lock);
    // The lock holds the PID padded with blanks on the left. An empty text makes std::stoi()
    // throw, and the display is skipped.
    text.erase(0, text.find_first_not_of(' '));
    pid_t pid = 0;
    try {
      pid = std::stoi(text);
    } catch (const std::exception&) {
      continue;
    }
    // Only locks of PIDs seen in this bed are removed; the displays of other servers stay as they
    // are.
    if (seen.contains(pid)) {
      std::error_code error;
      fs::remove(lock, error);
      fs::remove("/tmp/.X11-unix/X" + std::to_string(display), error);
    }
  }
}

std::optional<std::string> EvalResult(const std::string& reply) {
  const std::string head = "(true, '";
  const size_t start = reply.find(head);
  // Searching from the end lets the answer itself contain "')". In "(true, 'false')" the head
  // takes 8 characters and end is 13, which leaves 5. In "(true, ')" both matches share one quote,
  // end is 7, and the check below turns it down.
  const size_t end = reply.rfind("')");
  if (start == std::string::npos || end == std::string::npos ||
      end < start + head.size()) {
    return std::nullopt;
  }
  return reply.substr(start + head.size(), end - start - head.size());
}

SessionBed::SessionBed(const std::string& prefix, std::string desktop,
                       std::string wayland_display)
    : session_(prefix),
      desktop_(std::move(desktop)),
      wayland_display_(std::move(wayland_display)) {}

// main_ is still alive here. It is destroyed before session_, whose destructor then finds stopped_
// set and only removes the folder.
SessionBed::~SessionBed() { session_.Stop(main_.get()); }

Environment SessionBed::Client() const {
  Environment env = session_.Base();
  env["DBUS_SESSION_BUS_ADDRESS"] = bus_;
  env["XDG_SESSION_TYPE"] = "wayland";
  env["XDG_CURRENT_DESKTOP"] = desktop_;
  env["WAYLAND_DISPLAY"] = wayland_display_;
  return env;
}

Environment SessionBed::WaylandClient(Environment extra) const {
  Environment env = Client();
  env["GDK_BACKEND"] = "wayland";
  // Extra entries go in last, so a test can replace any of the bed's own.
  for (auto& [key, value] : extra) env[key] = value;
  return env;
}

Environment SessionBed::XClient(Environment extra) const {
  Environment env = Client();
  env["DISPLAY"] = x_display_;
  if (!xauthority_.empty()) env["XAUTHORITY"] = xauthority_;
  // WAYLAND_DISPLAY is set by Client() as well, so GDK has to be told to use X11.
  env["GDK_BACKEND"] = "x11";
  for (auto& [key, value] : extra) env[key] = value;
  return env;
}

// main_ must be set. Once it has ended, condition is no longer asked and the result is false.
bool SessionBed::Ready(const std::function<bool()>& condition) const {
  return WaitUntil([&] { return !main_->Running() || condition(); },
                   kReadyTimeout) &&
         main_->Running();
}

bool SessionBed::ReadBus() {
  bus_ = test::ReadFile(session_.home() / "session-bus");
  // The address goes into the clients' environment as it stands, so the line's end has to come
  // off.
  if (!bus_.empty() && bus_.back() == '\n') bus_.pop_back();
  return !bus_.empty();
}

int SessionBed::Gdbus(const std::vector<std::string>& arguments,
                      std::string* output) const {
  std::vector<std::string> argv = {"/usr/bin/gdbus"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  // Needs bus_, so ReadBus() must have succeeded before.
  return session_.RunToEnd(argv, Client(), output);
}

bool SessionBed::Move(int dx, int dy) {
  return session_.Input("move " + std::to_string(dx) + " " +
                        std::to_string(dy));
}

bool SessionBed::Click() { return session_.Input("click"); }

std::optional<Screenshot> SessionBed::GrabWith(
    const std::function<bool(const fs::path&)>& take) {
  // Shared by all beds of this process, so no picture's name is used twice.
  static int counter = 0;
  const fs::path path =
      session_.home() / ("shot-" + std::to_string(counter++) + ".png");
  if (!take(path)) return std::nullopt;
  std::optional<Screenshot> shot = ReadPng(path);
  std::error_code error;
  fs::remove(path, error);
  return shot;
}

}  // namespace mozaru::e2e
