#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>

#include "platform/files.h"

namespace mozaru::platform {
namespace {

std::string FileNamePart(const std::string& text) {
  std::string part;
  for (const char c : text) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                       (c >= '0' && c <= '9') || c == '.' || c == '-' ||
                       c == ':';
    part += plain ? c : '_';
  }
  return part.empty() ? "default" : part;
}

// Opens the folder at `path` when it is a folder of this user's own that
// nobody else may write into, without following a link at its last part.
// `exact` asks for the mode 0700 that XDG_RUNTIME_DIR must have.
FileDescriptor OpenOwnFolder(const std::string& path, bool exact) {
  FileDescriptor fd(
      open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) return {};
  struct stat info {};
  if (fstat(fd.get(), &info) != 0 || !S_ISDIR(info.st_mode) ||
      info.st_uid != getuid()) {
    return {};
  }
  const mode_t mode = info.st_mode & 07777;
  if (exact ? mode != 0700 : (mode & 022) != 0) return {};
  return fd;
}

// The user's cache folder, as the base directory rules name it.
std::string CacheHome() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  if (cache != nullptr && cache[0] == '/') return cache;
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.cache";
  return "";
}

// The host's name, so that homes shared between machines keep one lock per
// machine and display.
std::string HostName() {
  char name[HOST_NAME_MAX + 1] = {};
  if (gethostname(name, sizeof name - 1) != 0) return "";
  return FileNamePart(name);
}

bool IsDigits(std::string_view text) {
  return !text.empty() &&
         text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The display number without the leading zeros that Xlib ignores.
std::string DisplayNumber(std::string_view digits) {
  const size_t first = digits.find_first_not_of('0');
  return first == std::string_view::npos ? "0"
                                         : std::string(digits.substr(first));
}

// The X server that a display name means, as Xlib and XCB read one:
// "[protocol/][host]:number[.screen]", or the path of the server's socket.
// A server of this machine, however named, gives ":number"; one elsewhere
// keeps its host. A name that is no X display (a Wayland socket) stays.
std::string ServerOf(const std::string& display) {
  constexpr std::string_view kSocketPath = "/tmp/.X11-unix/X";
  const std::string_view name = display;
  if (name.starts_with(kSocketPath) &&
      IsDigits(name.substr(kSocketPath.size()))) {
    return ":" + DisplayNumber(name.substr(kSocketPath.size()));
  }
  const size_t colon = name.rfind(':');
  if (colon == std::string_view::npos) return display;
  std::string_view number = name.substr(colon + 1);
  number = number.substr(0, number.find('.'));
  std::string_view host = name.substr(0, colon);
  // "host::0" is DECnet, which no server of ours speaks.
  if (!IsDigits(number) || host.ends_with(':')) return display;
  if (const size_t slash = host.find('/'); slash != std::string_view::npos) {
    host = host.substr(slash + 1);
  }
  char own[HOST_NAME_MAX + 1] = {};
  const bool named_own =
      gethostname(own, sizeof own - 1) == 0 && host == std::string_view(own);
  if (host.empty() || host == "unix" || host == "localhost" ||
      host == "127.0.0.1" || named_own) {
    return ":" + DisplayNumber(number);
  }
  return std::string(host) + ":" + DisplayNumber(number);
}

}  // namespace

InstanceLock::InstanceLock(const std::string& display) {
  const std::string name = "mozaru-saver-" + FileNamePart(ServerOf(display));
  // The runtime folder is the system's own place for such files, but only
  // one that is this user's alone: another user who could write there
  // could hold our lock or swap the file under us.
  std::string folder_path;
  FileDescriptor folder;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') {
    folder = OpenOwnFolder(runtime, /*exact=*/true);
    folder_path = runtime;
  }
  std::string file_name = name + ".lock";
  if (!folder.valid()) {
    // Else a folder of ours in the user's cache, which lies in the home
    // folder where nobody else may plant anything; never the shared
    // temporary folder.
    const std::string cache = CacheHome();
    if (cache.empty()) return;
    mkdir(cache.c_str(), 0700);
    folder_path = cache + "/mozaru-saver";
    mkdir(folder_path.c_str(), 0700);
    folder = OpenOwnFolder(folder_path, /*exact=*/false);
    if (!folder.valid()) return;
    file_name = name + "-" + HostName() + ".lock";
  }
  path_ = folder_path + "/" + file_name;
  fd_ = openat(folder.get(), file_name.c_str(),
               O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd_ < 0) return;
  struct stat info {};
  if (fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode) ||
      info.st_uid != getuid()) {
    close(fd_);
    fd_ = -1;
    return;
  }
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
