/*
 * Reads, replaces and removes single files while other programs may be changing them.
 * ReadConfigFile records a stamp, mode and bytes, and the caller hands that record back to
 * ReplaceConfigFile or RemoveConfigFile. Both read the file again through Unchanged and fail with
 * EAGAIN when it differs. The writing itself is left to ReplaceFile.
 */
#include "platform/config_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files.h"

namespace mozaru::platform {
namespace {

// The limit is inclusive: 8388608 bytes are read, one more fails with EFBIG.
constexpr off_t kMostBytes = 8 * 1024 * 1024;

Error SystemError(const std::string& what, const std::string& path, int code) {
  return Error{what + " " + path + ": " + std::strerror(code), code};
}

}  // namespace

Result<ConfigFile> ReadConfigFile(const std::string& path) {
  ConfigFile file;
  struct stat status {};
  if (lstat(path.c_str(), &status) != 0) {
    // A missing file is a success, with found left at kNothing.
    if (errno == ENOENT) return file;
    return SystemError("cannot look at", path, errno);
  }
  if (S_ISLNK(status.st_mode)) {
    file.found = Found::kLink;
    return file;
  }
  if (!S_ISREG(status.st_mode)) {
    file.found = Found::kOther;
    return file;
  }
  // O_NOFOLLOW and O_NONBLOCK keep a link or a FIFO put there since the
  // look from being followed or from stalling the installer.
  FileDescriptor fd(
      open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) {
    // ELOOP is how open reports a link at the last part under O_NOFOLLOW.
    if (errno == ELOOP) {
      file.found = Found::kLink;
      return file;
    }
    return SystemError("cannot read", path, errno);
  }
  // The path may name another file since lstat, so type, size and stamp are taken again from the
  // descriptor that is read.
  if (fstat(fd.get(), &status) != 0) {
    return SystemError("cannot read", path, errno);
  }
  if (!S_ISREG(status.st_mode)) {
    file.found = Found::kOther;
    return file;
  }
  if (status.st_size > kMostBytes) {
    return SystemError("cannot read", path, EFBIG);
  }
  file.found = Found::kFile;
  file.mode = status.st_mode & 07777;
  file.links = status.st_nlink;
  // Both tests are needed: access checks let root write a file whose mode forbids it, and the
  // owner's bit alone says nothing of this process or a read-only file system.
  file.writable = (status.st_mode & S_IWUSR) != 0 &&
                  faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
  // Taken before the first read, so a save during the reading that moves the change time makes a
  // later comparison fail.
  file.stamp = FileStamp{static_cast<uint64_t>(status.st_dev),
                         static_cast<uint64_t>(status.st_ino),
                         static_cast<int64_t>(status.st_size),
                         static_cast<int64_t>(status.st_ctim.tv_sec),
                         static_cast<int64_t>(status.st_ctim.tv_nsec)};
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t got = read(fd.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return SystemError("cannot read", path, errno);
    }
    if (got == 0) break;
    file.bytes.append(buffer, static_cast<size_t>(got));
    // Checked again because the file may grow after fstat.
    if (static_cast<off_t>(file.bytes.size()) > kMostBytes) {
      return SystemError("cannot read", path, EFBIG);
    }
  }
  return file;
}

Status WriteConfigFile(const std::string& path, std::string_view bytes,
                       mode_t mode, Replacing replacing) {
  return ReplaceFile(path, bytes,
                     replacing == Replacing::kNothing
                         ? ReplaceKind::kNothingThere
                         : ReplaceKind::kNewFile,
                     mode);
}

// Whether the file at `path` is still the version `read` holds: the same
// file, not written since, with the same bytes.
Status Unchanged(const std::string& path, const ConfigFile& read) {
  const Result<ConfigFile> now = ReadConfigFile(path);
  // The bytes are compared as well, which catches a change that left the stamp equal.
  if (now && now->found == Found::kFile && now->stamp == read.stamp &&
      now->bytes == read.bytes) {
    return {};
  }
  return Error{path + " was changed by another program meanwhile; it was " +
                   "left as that program saved it",
               EAGAIN};
}

Status ReplaceConfigFile(const std::string& path, std::string_view bytes,
                         const ConfigFile& read) {
  // The check captures path and read by reference, so it is valid only during this call.
  return ReplaceFile(path, bytes, ReplaceKind::kNewFile, read.mode,
                     [&] { return Unchanged(path, read); });
}

Status RemoveConfigFile(const std::string& path, const ConfigFile* read) {
  if (read != nullptr) {
    MOZARU_TRY(Unchanged(path, *read));
  }
  struct stat status {};
  if (lstat(path.c_str(), &status) != 0) {
    return SystemError("cannot remove", path, errno);
  }
  // unlink would also remove a link or a FIFO, so the type is checked first.
  if (!S_ISREG(status.st_mode)) {
    return SystemError("cannot remove", path, EINVAL);
  }
  if (unlink(path.c_str()) != 0) {
    return SystemError("cannot remove", path, errno);
  }
  return {};
}

}  // namespace mozaru::platform
