#include "platform/file_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace mozaru::setup {
namespace {

// Owns an open file descriptor. Close() reports the error that close(2) may
// be the first to see (a full disk on some file systems); the destructor
// only makes sure nothing leaks on the early returns.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

  void Reset(int fd) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }

  // Returns 0 or the errno of close(2).
  int Close() {
    const int fd = fd_;
    fd_ = -1;
    return close(fd) == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

std::string Reason(const std::string& what, const std::string& path,
                   int error) {
  return what + " " + path + ": " + std::strerror(error);
}

// Opens a source for reading. O_NONBLOCK keeps a FIFO planted under a
// delivery name from hanging the installer; only regular files are copied.
// Returns 0 or an errno.
int OpenSource(const std::string& path, Descriptor& source) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno;
  source.Reset(fd);
  struct stat status {};
  if (fstat(fd, &status) != 0) return errno;
  if (S_ISDIR(status.st_mode)) return EISDIR;
  if (!S_ISREG(status.st_mode)) return EINVAL;
  return 0;
}

// Copies everything from `from` to `to`. Returns 0 or an errno.
int CopyContents(int from, int to) {
  std::vector<char> buffer(64 * 1024);
  for (;;) {
    const ssize_t got = read(from, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (got == 0) return 0;
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = write(to, buffer.data() + done, got - done);
      if (put < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      done += put;
    }
  }
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Makes a finished rename survive a crash. Some file systems refuse to sync
// a directory; the file itself is already on disk then, so that is no
// failure of the copy.
void SyncFolder(const std::string& folder) {
  Descriptor fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.valid()) fsync(fd.get());
}

}  // namespace

CopyResult CopyIfAbsent(const std::string& source, const std::string& target) {
  Descriptor from;
  // The source is opened first so that a missing source leaves no empty file
  // behind that would block every later copy.
  if (const int error = OpenSource(source, from); error != 0) {
    return {false, Reason("cannot read", source, error)};
  }
  Descriptor to(open(target.c_str(),
                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                     0644));
  if (!to.valid()) return {false, Reason("cannot create", target, errno)};
  int error = CopyContents(from.get(), to.get());
  if (error == 0 && fsync(to.get()) != 0) error = errno;
  if (const int closed = to.Close(); error == 0) error = closed;
  if (error != 0) {
    unlink(target.c_str());
    return {false, Reason("cannot write", target, error)};
  }
  return {true, {}};
}

CopyResult CopyReplacing(const std::string& source, const std::string& target,
                         mode_t mode) {
  Descriptor from;
  if (const int error = OpenSource(source, from); error != 0) {
    return {false, Reason("cannot read", source, error)};
  }
  const std::string folder = FolderOf(target);
  // A hidden name keeps a temporary file that a crash left behind out of the
  // user's sight; the random part keeps two installers apart.
  std::string temporary = folder + "/." + NameOf(target) + ".XXXXXX";
  Descriptor to(mkostemp(temporary.data(), O_CLOEXEC));
  if (!to.valid())
    return {false, Reason("cannot create a file in", folder, errno)};
  int error = CopyContents(from.get(), to.get());
  // mkostemp makes the file 0600; fchmod is not subject to the umask, so
  // the saver stays runnable whatever the user's umask is.
  if (error == 0 && fchmod(to.get(), mode) != 0) error = errno;
  if (error == 0 && fsync(to.get()) != 0) error = errno;
  if (const int closed = to.Close(); error == 0) error = closed;
  if (error == 0 && rename(temporary.c_str(), target.c_str()) != 0) {
    error = errno;
  }
  if (error != 0) {
    unlink(temporary.c_str());
    return {false, Reason("cannot write", target, error)};
  }
  SyncFolder(folder);
  return {true, {}};
}

}  // namespace mozaru::setup
