#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace mozaru::platform {
namespace {

std::string FileNamePart(const std::string& display) {
  std::string part;
  for (const char c : display) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                       (c >= '0' && c <= '9') || c == '.' || c == '-' ||
                       c == ':';
    part += plain ? c : '_';
  }
  return part.empty() ? "default" : part;
}

// A folder only this user can write to, or empty. Without XDG_RUNTIME_DIR
// the lock goes below /tmp; a folder there that someone else made, or that
// others may write into, is not used, so another user can neither hold our
// lock nor swap the file.
std::string LockFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') return runtime;
  const uid_t uid = getuid();
  const std::string folder = "/tmp/mozaru-saver-" + std::to_string(uid);
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return "";
  struct stat info {};
  if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
      info.st_uid != uid || (info.st_mode & 0077) != 0) {
    return "";
  }
  return folder;
}

}  // namespace

InstanceLock::InstanceLock(const std::string& display) {
  const std::string folder = LockFolder();
  if (folder.empty()) return;
  path_ = folder + "/mozaru-saver-" + FileNamePart(display) + ".lock";
  fd_ = open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd_ < 0) return;
  int result = 0;
  do {
    result = flock(fd_, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result == 0) {
    state_ = State::kHeld;
  } else {
    state_ = errno == EWOULDBLOCK ? State::kHeldByOther : State::kUnavailable;
    close(fd_);
    fd_ = -1;
  }
}

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) close(fd_);
}

}  // namespace mozaru::platform
