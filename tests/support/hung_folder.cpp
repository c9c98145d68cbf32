/*
 * Mounts a FUSE file system and answers only the kernel's opening request, so that later look-ups
 * inside it wait for a reply that is not sent. The descriptor fd_ is both the server's end of the
 * connection and the mark of success: every failure in the constructor leaves it at -1 with the
 * reason in why_not_. The destructor closes it to release the waiting callers before it removes
 * the folder.
 */
#include "tests/support/hung_folder.h"

#include <fcntl.h>
#include <linux/fuse.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

#include "tests/support/files.h"

namespace mozaru::test {
namespace {

// Room for any request the kernel sends; it refuses a smaller buffer.
constexpr size_t kRequestRoom = 1 << 17;

// Reads errno, so it must be called straight after the failed call, before a close or another call
// can change it.
std::string Why(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

}  // namespace

HungFolder::HungFolder() {
  folder_ = MakeTempFolder("mozaru-hung-");
  path_ = folder_ / "mount";
  std::filesystem::create_directory(path_);
  fd_ = open("/dev/fuse", O_RDWR | O_CLOEXEC);
  if (fd_ < 0) {
    why_not_ = Why("cannot open /dev/fuse");
    return;
  }
  // The mount is tied to the open device through its descriptor number, which is why /dev/fuse is
  // opened first.
  const std::string options =
      "fd=" + std::to_string(fd_) +
      ",rootmode=40000,user_id=" + std::to_string(getuid()) +
      ",group_id=" + std::to_string(getgid());
  if (mount("mozaru-hung", path_.c_str(), "fuse.mozaru-hung",
            MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
    why_not_ = Why("cannot mount a FUSE file system");
    close(fd_);
    fd_ = -1;
    return;
  }
  // The kernel queues its opening request during the mount, so the answer can be given here
  // without a serving thread.
  if (!AnswerInit()) {
    why_not_ = "the FUSE file system did not start";
    umount2(path_.c_str(), MNT_DETACH);
    close(fd_);
    fd_ = -1;
  }
}

HungFolder::~HungFolder() {
  if (fd_ >= 0) {
    // Closing the device ends the connection: whatever waits on it fails
    // with ENOTCONN, and the mount can go.
    close(fd_);
    umount2(path_.c_str(), MNT_DETACH);
  }
  // Runs after the unmount, so that it does not walk into the hung file system; errors are dropped
  // because a destructor should not throw.
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

// The kernel's first request asks which protocol we speak; until it has an
// answer, every look-up waits for that instead of coming to us.
bool HungFolder::AnswerInit() {
  std::vector<char> request(kRequestRoom);
  const ssize_t got = read(fd_, request.data(), request.size());
  // The size is cast to a signed type so that a failed read, -1, counts as too short instead of
  // comparing as a huge number.
  if (got < static_cast<ssize_t>(sizeof(fuse_in_header))) return false;
  fuse_in_header in;
  std::memcpy(&in, request.data(), sizeof in);
  if (in.opcode != FUSE_INIT) return false;
  // Header and body go out in a single write, as FUSE expects, and len covers both. The zeroed
  // flags ask for no optional features.
  struct {
    fuse_out_header header;
    fuse_init_out init;
  } reply{};
  reply.header.len = sizeof reply;
  // The kernel pairs a reply with its request by this number.
  reply.header.unique = in.unique;
  reply.init.major = FUSE_KERNEL_VERSION;
  reply.init.minor = FUSE_KERNEL_MINOR_VERSION;
  reply.init.max_readahead = 65536;
  reply.init.max_write = 65536;
  return write(fd_, &reply, sizeof reply) == static_cast<ssize_t>(sizeof reply);
}

bool HungFolder::WaitUntilBlocked(pid_t pid,
                                  std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  // The check comes before the deadline test, so even a zero timeout looks once.
  do {
    std::error_code error;
    // Threads may end during the walk; the error code turns that into another round instead of an
    // exception.
    for (std::filesystem::directory_iterator it(tasks, error);
         !error && it != std::filesystem::directory_iterator();
         it.increment(error)) {
      std::ifstream wchan(it->path() / "wchan");
      std::string where;
      std::getline(wchan, where);
      // This is the kernel function in which a FUSE caller sleeps until its reply comes. An
      // unreadable wchan leaves the string empty and does not match.
      if (where == "request_wait_answer") return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

}  // namespace mozaru::test
