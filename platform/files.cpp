#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

namespace mozaru::platform {
namespace {

Error SystemError(int code) {
  return {std::system_category().message(code), code};
}

Error SystemError(const std::string& what, int code) {
  return {what + ": " + std::system_category().message(code), code};
}

// "dir/name" splits into "dir/" and "name"; a bare name lives in "./".
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The rename is only durable once the folder itself is on disk. A file
// system that cannot sync folders (EINVAL) has nothing more to offer, and a
// folder we may write but not open has to do without.
Status SyncFolder(const std::string& folder) {
  FileDescriptor fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return {};
  if (fsync(fd.get()) != 0 && errno != EINVAL) {
    return SystemError("cannot write " + folder, errno);
  }
  return {};
}

// Writing through a link keeps the link; replacing it would cut the user's
// file loose from wherever they chose to keep it.
Result<std::string> ResolveLink(const std::string& path) {
  struct stat status {};
  if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
    return path;
  }
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) return SystemError("cannot write " + path, errno);
  std::string target = real;
  free(real);
  return target;
}

// Temporary copies carry this marker between the file's name and their
// random part, so that the sweep below can tell them from the user's own
// hidden files: ".Data.ini.backup" has the shape of a plain "name." plus
// six characters, but nobody names a file ".Data.ini.mozaru-tmp.Xy3kQz".
constexpr std::string_view kTemporaryMarker = ".mozaru-tmp.";
constexpr std::string_view kSuffixCharacters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t kSuffixLength = 6;

std::string TemporaryPrefix(const std::string& target) {
  return "." + NameOf(target) + std::string(kTemporaryMarker);
}

bool IsTemporarySuffix(std::string_view suffix) {
  return suffix.size() == kSuffixLength &&
         suffix.find_first_not_of(kSuffixCharacters) == std::string_view::npos;
}

// A writer that was killed between creating its temporary copy and renaming
// it leaves the copy behind, and every such kill would add one more. Copies
// older than a minute belong to no replacement still running, since one
// takes milliseconds, so the next replacement removes them.
void RemoveStaleCopies(const std::string& folder, const std::string& prefix) {
  constexpr time_t kStaleSeconds = 60;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  const time_t now = time(nullptr);
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (!name.starts_with(prefix) ||
        !IsTemporarySuffix(name.substr(prefix.size()))) {
      continue;
    }
    const std::string path = folder + std::string(name);
    struct stat status {};
    if (lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
        now - status.st_mtime > kStaleSeconds) {
      unlink(path.c_str());
    }
  }
  closedir(dir);
}

// Creates a temporary file named `prefix` plus a random suffix. It is made
// with `mode` by open(2), so the umask and a default ACL of the folder
// apply to it as to any other new file.
Result<FileDescriptor> CreateTemporary(const std::string& prefix, mode_t mode,
                                       std::string& path) {
  constexpr int kAttempts = 100;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    unsigned char random[kSuffixLength];
    if (getrandom(random, sizeof random, 0) != sizeof random) {
      return SystemError(errno);
    }
    path = prefix;
    for (const unsigned char byte : random) {
      path += kSuffixCharacters[byte % kSuffixCharacters.size()];
    }
    FileDescriptor fd(open(path.c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                           mode));
    if (fd.valid()) return fd;
    if (errno != EEXIST) return SystemError(errno);
  }
  return SystemError(EEXIST);
}

// Where text read into `data` at `from` ends: just after the first NUL
// byte among the `count` new bytes, or after all of them.
size_t TextEnd(const char* data, size_t from, ssize_t count) {
  const void* nul = memchr(data + from, '\0', static_cast<size_t>(count));
  if (nul == nullptr) return from + static_cast<size_t>(count);
  return static_cast<size_t>(static_cast<const char*>(nul) - data) + 1;
}

// Whether a file read up to a limit goes on after it.
Result<bool> HasMore(const FileDescriptor& fd) {
  for (;;) {
    char byte = 0;
    const ssize_t n = read(fd.get(), &byte, 1);
    if (n >= 0) return n > 0;
    if (errno != EINTR) return SystemError(errno);
  }
}

// No head of a file is read whole into memory beyond this, whatever the
// caller allows: a size_t must hold it on every system.
constexpr int64_t kMostInMemory = INT32_MAX;

// The permission bits that the file at `target` keeps when it is replaced,
// none for a new file (which gets the caller's mode less the umask), or why
// the file may not be replaced.
Result<std::optional<mode_t>> KeptMode(const std::string& target,
                                       ReplaceKind kind) {
  struct stat status {};
  if (kind != ReplaceKind::kEditInPlace) {
    // A link or anything else that a new file takes the place of passes on
    // nothing; a regular file keeps its mode, whoever writes it anew.
    if (kind == ReplaceKind::kNewFile && lstat(target.c_str(), &status) == 0 &&
        S_ISREG(status.st_mode)) {
      return std::optional<mode_t>(status.st_mode & 0777);
    }
    return std::optional<mode_t>();
  }
  if (stat(target.c_str(), &status) != 0) {
    if (errno == ENOENT) return std::optional<mode_t>();
    return SystemError("cannot write " + target, errno);
  }
  if (!S_ISREG(status.st_mode)) {
    return SystemError("cannot write " + target,
                       S_ISDIR(status.st_mode) ? EISDIR : EINVAL);
  }
  // The rename would replace a file that the user marked read-only;
  // writing it in place would fail, and so does this.
  if (faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
    return SystemError("cannot write " + target, errno);
  }
  return std::optional<mode_t>(status.st_mode & 0777);
}

}  // namespace

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = other.Release();
  }
  return *this;
}

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) close(fd_);
}

int FileDescriptor::Release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

Status FileDescriptor::Close() {
  const int fd = Release();
  if (fd < 0 || close(fd) == 0) return {};
  return SystemError(errno);
}

Result<OpenedFile> OpenRegularFile(const std::string& path) {
  FileDescriptor fd(
      open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd.valid()) return SystemError(errno);
  struct stat status {};
  if (fstat(fd.get(), &status) != 0) return SystemError(errno);
  if (S_ISDIR(status.st_mode)) return SystemError(EISDIR);
  if (!S_ISREG(status.st_mode)) return Error{"not a regular file", EINVAL};
  return OpenedFile{std::move(fd), static_cast<int64_t>(status.st_size),
                    static_cast<mode_t>(status.st_mode & 0777)};
}

bool IsMissing(const Error& error) {
  return error.code == ENOENT || error.code == ENOTDIR;
}

Result<std::string> ReadWholeFile(const std::string& path, int64_t most_bytes) {
  MOZARU_TRY_ASSIGN(const OpenedFile file, OpenRegularFile(path));
  if (file.size > most_bytes) {
    return Error{"larger than " + std::to_string(most_bytes) + " bytes", EFBIG};
  }
  std::string bytes;
  bytes.reserve(static_cast<size_t>(file.size));
  char chunk[65536];
  for (;;) {
    const ssize_t n = read(file.fd.get(), chunk, sizeof chunk);
    if (n > 0) {
      bytes.append(chunk, static_cast<size_t>(n));
    } else if (n == 0) {
      return bytes;
    } else if (errno != EINTR) {
      return SystemError(errno);
    }
  }
}

Result<FileHead> ReadFileHead(const std::string& path, int64_t most_bytes) {
  MOZARU_TRY_ASSIGN(const OpenedFile file, OpenRegularFile(path));
  const auto most = static_cast<size_t>(std::min(most_bytes, kMostInMemory));
  FileHead head;
  head.size = file.size;
  char chunk[65536];
  for (;;) {
    if (head.bytes.size() == most) {
      MOZARU_TRY_ASSIGN(head.cut, HasMore(file.fd));
      return head;
    }
    const ssize_t n = read(file.fd.get(), chunk,
                           std::min(sizeof chunk, most - head.bytes.size()));
    if (n > 0) {
      const size_t end = TextEnd(chunk, 0, n);
      head.bytes.append(chunk, end);
      if (end < static_cast<size_t>(n)) return head;
    } else if (n == 0) {
      return head;
    } else if (errno != EINTR) {
      return SystemError(errno);
    }
  }
}

FileBytes::FileBytes(FileBytes&& other) noexcept { *this = std::move(other); }

FileBytes& FileBytes::operator=(FileBytes&& other) noexcept {
  if (this != &other) {
    Unmap();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    released_ = std::exchange(other.released_, 0);
    cut_ = std::exchange(other.cut_, false);
    file_size_ = std::exchange(other.file_size_, 0);
  }
  return *this;
}

FileBytes::~FileBytes() { Unmap(); }

void FileBytes::Unmap() {
  if (data_ != nullptr) munmap(data_, capacity_);
  data_ = nullptr;
}

void FileBytes::ReleaseBefore(size_t offset) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t end = std::min(offset, size_) / page * page;
  if (end <= released_) return;
  // Private anonymous pages: the system drops them, and they would come
  // back as zeros.
  madvise(data_ + released_, end - released_, MADV_DONTNEED);
  released_ = end;
}

Result<FileBytes> ReadFileBytes(const std::string& path, int64_t most_bytes) {
  MOZARU_TRY_ASSIGN(const OpenedFile file, OpenRegularFile(path));
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const auto most = static_cast<size_t>(std::min(most_bytes, kMostInMemory));
  FileBytes bytes;
  bytes.file_size_ = file.size;
  // A page more than the file needs, so that reading to its end never
  // fills the room and a file that grew meanwhile is noticed.
  const auto capacity = [page, most](size_t size) {
    return (std::min(size, most) / page + 1) * page;
  };
  bytes.capacity_ = capacity(static_cast<size_t>(file.size));
  void* room = mmap(nullptr, bytes.capacity_, PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (room == MAP_FAILED) return SystemError(errno);
  bytes.data_ = static_cast<char*>(room);
  for (;;) {
    if (bytes.size_ == most) {
      MOZARU_TRY_ASSIGN(bytes.cut_, HasMore(file.fd));
      return bytes;
    }
    if (bytes.size_ == bytes.capacity_) {
      const size_t larger = capacity(bytes.capacity_ * 2);
      room = mremap(bytes.data_, bytes.capacity_, larger, MREMAP_MAYMOVE);
      if (room == MAP_FAILED) return SystemError(errno);
      bytes.data_ = static_cast<char*>(room);
      bytes.capacity_ = larger;
    }
    const size_t want =
        std::min(bytes.capacity_ - bytes.size_, most - bytes.size_);
    const ssize_t n = read(file.fd.get(), bytes.data_ + bytes.size_, want);
    if (n > 0) {
      const size_t end = TextEnd(bytes.data_, bytes.size_, n);
      bytes.size_ += static_cast<size_t>(n);
      if (end < bytes.size_) {
        bytes.size_ = end;
        return bytes;
      }
    } else if (n == 0) {
      return bytes;
    } else if (errno != EINTR) {
      return SystemError(errno);
    }
  }
}

Status WriteAll(const FileDescriptor& fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd.get(), bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return SystemError(errno);
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

Result<FileDescriptor> CreateExclusive(const std::string& path, mode_t mode) {
  FileDescriptor fd(open(path.c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                         mode));
  if (!fd.valid()) return SystemError(errno);
  return fd;
}

Status CreateFileWith(const std::string& path, std::string_view bytes,
                      mode_t mode) {
  Result<FileDescriptor> fd = CreateExclusive(path, mode);
  if (!fd)
    return Error{"cannot create " + path + ": " + fd.message(),
                 fd.error().code};
  Status written = WriteAll(*fd, bytes);
  if (written && fsync(fd->get()) != 0) written = SystemError(errno);
  if (Status closed = fd->Close(); written) written = closed;
  if (!written) {
    unlink(path.c_str());
    return Error{"cannot write " + path + ": " + written.message(),
                 written.error().code};
  }
  return {};
}

Status ReplaceFile(const std::string& path, std::string_view bytes,
                   ReplaceKind kind, mode_t mode,
                   const std::function<Status()>& before_rename) {
  MOZARU_TRY_ASSIGN(const std::string target, kind == ReplaceKind::kEditInPlace
                                                  ? ResolveLink(path)
                                                  : Result<std::string>(path));
  MOZARU_TRY_ASSIGN(const std::optional<mode_t> kept_mode,
                    KeptMode(target, kind));

  // A hidden name in the same folder: rename is atomic only within one file
  // system, and a directory listing does not show a half-written copy.
  const std::string folder = FolderOf(target);
  const std::string prefix = TemporaryPrefix(target);
  RemoveStaleCopies(folder, prefix);
  std::string temporary;
  // A file that keeps its mode is written privately and given its mode at
  // the end; fchmod is not subject to the umask.
  Result<FileDescriptor> fd =
      CreateTemporary(folder + prefix, kept_mode ? 0600 : mode, temporary);
  if (!fd) {
    return Error{"cannot create a file in " + folder + ": " + fd.message(),
                 fd.error().code};
  }
  Status written = WriteAll(*fd, bytes);
  if (written && kept_mode && fchmod(fd->get(), *kept_mode) != 0) {
    written = SystemError(errno);
  }
  if (written && fsync(fd->get()) != 0) written = SystemError(errno);
  if (Status closed = fd->Close(); written) written = closed;
  if (written && before_rename) {
    if (Status ready = before_rename(); !ready) {
      unlink(temporary.c_str());
      return ready;
    }
  }
  const unsigned flags =
      kind == ReplaceKind::kNothingThere ? RENAME_NOREPLACE : 0;
  if (written && renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD,
                           target.c_str(), flags) != 0) {
    written = SystemError(errno);
  }
  if (!written) {
    unlink(temporary.c_str());
    return Error{"cannot write " + path + ": " + written.message(),
                 written.error().code};
  }
  return SyncFolder(folder);
}

bool IsFolder(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::optional<FileStamp> StampOf(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
    return std::nullopt;
  }
  // The change time rather than the modification time: a file's contents
  // cannot change without it moving, whatever its writer sets.
  return FileStamp{static_cast<uint64_t>(status.st_dev),
                   static_cast<uint64_t>(status.st_ino),
                   static_cast<int64_t>(status.st_size),
                   static_cast<int64_t>(status.st_ctim.tv_sec),
                   static_cast<int64_t>(status.st_ctim.tv_nsec)};
}

}  // namespace mozaru::platform
