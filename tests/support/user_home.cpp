/*
 * Gives a test user a temporary home and uses its HOME value as the mark of what runs there.
 * AsUser puts HOME into the environment, children inherit it, and Started finds processes by it,
 * for Running and StopEverything alike. MateSaverSession and SessionBus meet in the file "bus"
 * inside the home: the session's shell writes it, the test waits for it.
 */
#include "tests/support/user_home.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>

#include "tests/support/files.h"
#include "tests/support/wait.h"

namespace mozaru::e2e {

namespace fs = std::filesystem;

UserHome::UserHome(const TestUser& user, const std::string& prefix)
    : user_(user), root_(test::MakeTempFolder(prefix)), home_(root_ / "home") {
  // The user must pass through the root to reach the home, even after Close has shut the home
  // itself.
  fs::permissions(root_, fs::perms(0755));
  fs::create_directories(home_);
  Own(home_);
}

UserHome::~UserHome() {
  // Processes end first, as a live one could still write into the folder during its removal.
  StopEverything();
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

void UserHome::Own(const fs::path& path) const {
  if (!user_.switch_user) return;
  lchown(path.c_str(), user_.uid, user_.gid);
  // A symbolic link is not followed: lchown changed the link itself, and the files behind it keep
  // their owner.
  if (!fs::is_directory(fs::symlink_status(path))) return;
  for (const auto& entry : fs::recursive_directory_iterator(path)) {
    lchown(entry.path().c_str(), user_.uid, user_.gid);
  }
}

void UserHome::Write(const fs::path& path, const std::string& content,
                     int mode) const {
  test::WriteFile(path, content, fs::perms(mode));
  // Takes in the whole home, because writing may have made parent folders too.
  Own(home_);
}

void UserHome::Close() const { fs::permissions(home_, fs::perms(0700)); }

std::vector<std::string> UserHome::AsUser(
    const std::vector<std::string>& command, const std::string& display,
    const std::vector<std::string>& extra, const std::string& bus) const {
  std::vector<std::string> argv;
  if (user_.switch_user) argv = {"runuser", "-u", user_.name, "--"};
  const std::vector<std::string> environment = {
      "env",
      "-i",
      "DISPLAY=" + display,
      "HOME=" + home_.string(),
      "PATH=/usr/bin:/bin",
      "LANG=C.UTF-8",
      "NO_AT_BRIDGE=1",
      "GIO_USE_VFS=local",
      "DBUS_SESSION_BUS_ADDRESS=" +
          (bus.empty() ? "unix:path=" + (home_ / "no-bus").string() : bus),
  };
  argv.insert(argv.end(), environment.begin(), environment.end());
  // Comes after the fixed words, so an entry here with the same name wins: env applies them in
  // order.
  argv.insert(argv.end(), extra.begin(), extra.end());
  argv.insert(argv.end(), command.begin(), command.end());
  return argv;
}

std::vector<std::string> UserHome::MateSaverSession(
    const std::string& display, const std::vector<std::string>& extra) const {
  // The address goes to a file in one step, so that it is never read half
  // written.
  const std::string script =
      "printf '%s' \"$DBUS_SESSION_BUS_ADDRESS\" > \"$HOME/bus.part\" && "
      "mv \"$HOME/bus.part\" \"$HOME/bus\" && "
      "gsettings set org.mate.screensaver mode single && "
      "gsettings set org.mate.screensaver themes "
      "\"['screensavers-mozaru-saver']\" && "
      "gsettings set org.mate.screensaver lock-enabled false && "
      "gsettings set org.mate.screensaver idle-activation-enabled false && "
      "exec mate-screensaver --no-daemon";
  // The script's steps are joined by &&, so the daemon starts only once the address is written and
  // every setting is made.
  std::vector<std::string> argv =
      AsUser({"dbus-run-session", "--", "sh", "-c", script}, display, extra);
  for (std::string& word : argv) {
    // AsUser's word names the socket "no-bus"; dbus-run-session provides the real address, so the
    // word is replaced in place by a locale setting.
    if (word.starts_with("DBUS_SESSION_BUS_ADDRESS=")) word = "LC_ALL=C.UTF-8";
  }
  return argv;
}

std::string UserHome::SessionBus(std::chrono::milliseconds timeout) const {
  const fs::path bus = home_ / "bus";
  // Existence is enough to wait for, since the file gets this name only when complete.
  if (!WaitUntil([&] { return fs::exists(bus); }, timeout)) return {};
  return test::ReadFile(bus);
}

std::vector<ProcessEntry> UserHome::Started() const {
  std::vector<ProcessEntry> found;
  // The closing NUL ends the entry in the environment block, so HOME=/tmp/a/home does not match
  // HOME=/tmp/a/home2.
  const std::string marker = "HOME=" + home_.string() + '\0';
  for (const ProcessEntry& p : LiveProcesses()) {
    // Leaving out the test's own PID keeps StopEverything from signalling the test itself.
    if (p.environment.find(marker) != std::string::npos && p.pid != getpid()) {
      found.push_back(p);
    }
  }
  return found;
}

std::vector<ProcessEntry> UserHome::Running(const std::string& exe) const {
  std::vector<ProcessEntry> found;
  for (const ProcessEntry& p : Started()) {
    if (p.exe == exe) found.push_back(p);
  }
  return found;
}

void UserHome::StopEverything() const {
  for (const ProcessEntry& p : Started()) kill(p.pid, SIGTERM);
  // Started looks afresh at each poll, so a child begun meanwhile counts too; what is left after
  // five seconds gets SIGKILL.
  if (!WaitUntil([&] { return Started().empty(); },
                 std::chrono::milliseconds(5000))) {
    for (const ProcessEntry& p : Started()) kill(p.pid, SIGKILL);
  }
}

}  // namespace mozaru::e2e
