// The idle launcher and the module against peers that take the connection
// and never answer (a Wayland socket, a session bus, an X server): SIGTERM
// ends either within a second even then, and left alone they give up and
// say why instead of waiting for good.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/process.h"

namespace mozaru::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A socket that listens, takes one connection when asked and never says a
// word on it.
class SilentPeer {
 public:
  explicit SilentPeer(const fs::path& path) : path_(path) {
    listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    bound_ = bind(listener_, reinterpret_cast<sockaddr*>(&address),
                  sizeof(address)) == 0 &&
             listen(listener_, 4) == 0;
  }
  ~SilentPeer() {
    if (accepted_ >= 0) close(accepted_);
    close(listener_);
    fs::remove(path_);
  }
  bool bound() const { return bound_; }

  // Whether a client connected within the time.
  bool Accept(std::chrono::milliseconds timeout) {
    pollfd waiting = {listener_, POLLIN, 0};
    if (poll(&waiting, 1, static_cast<int>(timeout.count())) != 1) {
      return false;
    }
    accepted_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    return accepted_ >= 0;
  }

 private:
  fs::path path_;
  int listener_ = -1;
  int accepted_ = -1;
  bool bound_ = false;
};

// An X display number whose socket and lock file are free, held by a lock
// file of this test's own so that no X server of another test takes it.
class FreeDisplay {
 public:
  FreeDisplay() {
    for (int n = 200; n < 300 && number_ < 0; ++n) {
      const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
      const int fd = open(lock.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0644);
      if (fd < 0) continue;
      close(fd);
      if (fs::exists(socket_path(n))) {
        fs::remove(lock);
        continue;
      }
      number_ = n;
    }
  }
  ~FreeDisplay() {
    if (number_ >= 0) fs::remove("/tmp/.X" + std::to_string(number_) + "-lock");
  }
  int number() const { return number_; }
  static fs::path socket_path(int n) {
    return "/tmp/.X11-unix/X" + std::to_string(n);
  }

 private:
  int number_ = -1;
};

struct Case {
  const char* name;
  const char* program;  // MOZARU_IDLE or MOZARU_XSCREENSAVER
  std::vector<std::string> arguments;
  const char* peer;  // "wayland", "bus" or "x"
  // Left alone, it gives up within this long and says so.
  std::chrono::seconds gives_up;
  const char* says;
};

const Case kCases[] = {
    {"launcher, Wayland",
     MOZARU_IDLE,
     {"--wait", "300"},
     "wayland",
     4s,
     "did not answer within 1000 ms"},
    {"launcher, session bus",
     MOZARU_IDLE,
     {"--wait", "300"},
     "bus",
     4s,
     "did not answer within 1000 ms"},
    {"launcher, X server",
     MOZARU_IDLE,
     {"--wait", "300"},
     "x",
     4s,
     "no answer within 1000 ms"},
    {"module, X server",
     MOZARU_XSCREENSAVER,
     {"--root"},
     "x",
     8s,
     "no answer within 5000 ms"},
};

class SilentPeerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = test::MakeTempFolder("silent_peer_e2e.");
    fs::create_directories("/tmp/.X11-unix");
  }
  void TearDown() override { fs::remove_all(folder_); }

  // The program with the peer as its only way out: no other display and no
  // bus it could use instead.
  std::unique_ptr<Process> Start(const Case& c, SilentPeer*& peer,
                                 std::unique_ptr<SilentPeer>& holder,
                                 FreeDisplay& display) {
    std::map<std::string, std::string> env = {
        {"WAYLAND_DISPLAY", ""},
        {"DISPLAY", ""},
        {"XDG_RUNTIME_DIR", folder_.string()},
        {"DBUS_SESSION_BUS_ADDRESS",
         "unix:path=" + (folder_ / "no-bus").string()},
        {"DBUS_SYSTEM_BUS_ADDRESS",
         "unix:path=" + (folder_ / "no-system-bus").string()}};
    fs::path socket;
    const std::string kind = c.peer;
    if (kind == "wayland") {
      socket = folder_ / "wayland-silent";
      env["WAYLAND_DISPLAY"] = "wayland-silent";
    } else if (kind == "bus") {
      socket = folder_ / "bus";
      env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + socket.string();
    } else {
      socket = FreeDisplay::socket_path(display.number());
      env["DISPLAY"] = ":" + std::to_string(display.number());
    }
    holder = std::make_unique<SilentPeer>(socket);
    peer = holder.get();
    if (!peer->bound()) return nullptr;
    std::vector<std::string> argv = {c.program};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    return std::make_unique<Process>(argv, env);
  }

  // For each case, starts its program with a silent peer and hands it to
  // then once it has connected; a case that gets no further ends the loop.
  void EachConnected(const std::function<void(const Case&, Process&)>& then) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(c.name);
      FreeDisplay display;
      ASSERT_GE(display.number(), 0);
      SilentPeer* peer = nullptr;
      std::unique_ptr<SilentPeer> holder;
      std::unique_ptr<Process> program = Start(c, peer, holder, display);
      ASSERT_TRUE(program);
      ASSERT_TRUE(peer->Accept(10s)) << program->Output();
      then(c, *program);
    }
  }

  fs::path folder_;
};

TEST_F(SilentPeerTest, SigtermEndsItWithinASecondWhileItConnects) {
  EachConnected([](const Case&, Process& program) {
    const auto told = Clock::now();
    program.Signal(SIGTERM);
    const std::optional<int> code = program.WaitExit(5s);
    EXPECT_LT(Clock::now() - told, 1s) << program.Output();
    EXPECT_EQ(code, 0) << program.Output();
  });
}

TEST_F(SilentPeerTest, LeftAloneItGivesUpAndSaysWhy) {
  EachConnected([](const Case& c, Process& program) {
    EXPECT_EQ(program.WaitExit(c.gives_up), 1) << program.Output();
    EXPECT_NE(program.Output().find(c.says), std::string::npos)
        << program.Output();
  });
}

}  // namespace
}  // namespace mozaru::e2e
