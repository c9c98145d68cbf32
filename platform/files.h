#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace mozaru::platform {

// Owns an open file descriptor and closes it when it goes. Close() reports
// the error that close(2) may be the first to see (a full disk on some file
// systems); the destructor only makes sure nothing leaks on early returns.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.Release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor();

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Hands the descriptor to a new owner, such as fdopen.
  int Release();
  Status Close();

 private:
  int fd_ = -1;
};

// A regular file open for reading, with its size when it was opened.
struct OpenedFile {
  FileDescriptor fd;
  int64_t size = 0;
  mode_t mode = 0;  // the permission bits
};

// Opens a regular file for reading. A folder fails with EISDIR, and
// anything else that is no regular file (a FIFO, a device) with EINVAL and
// "not a regular file"; the open itself never blocks, so a FIFO left at the
// path cannot stall the caller. Other failures carry the system's errno and
// its message.
Result<OpenedFile> OpenRegularFile(const std::string& path);

// True for the errors that mean nothing stands at the path (ENOENT, or a
// path through something that is no folder).
bool IsMissing(const Error& error);

// Reads a whole regular file, as OpenRegularFile opens it. A file larger
// than `most_bytes` fails with EFBIG before anything is read.
inline constexpr int64_t kAnySize = INT64_MAX;
Result<std::string> ReadWholeFile(const std::string& path,
                                  int64_t most_bytes = kAnySize);

// The head of a regular file, as OpenRegularFile opens it: its bytes up to
// `most_bytes`, and none after its first NUL byte, which is kept as the
// last byte. A file that is mostly holes or huge costs no more than that.
struct FileHead {
  std::string bytes;
  bool cut = false;  // the file goes on after `most_bytes` of text
  int64_t size = 0;  // the file's size when it was opened
};
Result<FileHead> ReadFileHead(const std::string& path, int64_t most_bytes);

// A file's bytes in memory of their own, whose leading pages can be
// handed back to the system once the reader is past them: a reader that
// turns a huge file into something else then never holds both in full.
class FileBytes {
 public:
  FileBytes() = default;
  FileBytes(FileBytes&& other) noexcept;
  FileBytes& operator=(FileBytes&& other) noexcept;
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;
  ~FileBytes();

  std::string_view view() const { return {data_, size_}; }
  // The file went on after the most bytes that were to be read.
  bool cut() const { return cut_; }
  // The file's size when it was opened.
  int64_t file_size() const { return file_size_; }
  // Gives back the whole pages before `offset`; the bytes there read as
  // zeros afterwards.
  void ReleaseBefore(size_t offset);

 private:
  friend Result<FileBytes> ReadFileBytes(const std::string& path,
                                         int64_t most_bytes);
  void Unmap();

  char* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;  // bytes mapped at data_
  size_t released_ = 0;
  bool cut_ = false;
  int64_t file_size_ = 0;
};

// Reads the head of a regular file, as ReadFileHead does, into FileBytes.
Result<FileBytes> ReadFileBytes(const std::string& path,
                                int64_t most_bytes = kAnySize);

// Writes all of `bytes`, going on after short writes and interruptions.
Status WriteAll(const FileDescriptor& fd, std::string_view bytes);

// Creates `path` with O_CREAT | O_EXCL | O_NOFOLLOW: it fails with EEXIST
// when anything at all stands there, a dangling link included, so nothing
// already there is ever replaced or followed.
Result<FileDescriptor> CreateExclusive(const std::string& path, mode_t mode);

// Creates `path` exclusively, as above, and fills it with `bytes`, flushed
// to disk. A file that could not be written whole is removed again, so a
// later attempt is not blocked by half a file. Messages:
// "cannot create <path>: ..." and "cannot write <path>: ...".
Status CreateFileWith(const std::string& path, std::string_view bytes,
                      mode_t mode);

// How ReplaceFile treats what already stands at the path.
enum class ReplaceKind {
  // As writing into the existing file would: a link is written through to
  // its target and stays a link, a file the user may not write is refused,
  // and the file keeps its permissions.
  kEditInPlace,
  // A new file takes the path, whatever file or link was there.
  kNewFile,
  // A new file takes the path only while nothing at all stands there: what
  // appeared since the caller looked is never replaced (EEXIST).
  kNothingThere,
};

// Replaces the file at `path` so that it is, at every moment, the old file
// or the whole new one: the bytes go to a hidden temporary file in the same
// folder (".<name>.mozaru-tmp." and six random characters), are flushed to
// disk and renamed over the path, and the folder is flushed after the
// rename. A regular file that is replaced keeps its permissions; a new one
// gets `mode` less the umask, as open(2) makes files. On failure the
// temporary file is removed and the old file is as it was. Temporary copies
// of this path that a killed writer left behind more than a minute ago are
// removed on the way; no other file is. Messages:
// "cannot create a file in <folder>: ..." and "cannot write <path>: ...".
//
// `before_rename`, when given, runs just before the rename; when it fails,
// nothing is replaced and its error is returned.
Status ReplaceFile(const std::string& path, std::string_view bytes,
                   ReplaceKind kind, mode_t mode = 0666,
                   const std::function<Status()>& before_rename = {});

// True when `path`, links followed, is a folder.
bool IsFolder(const std::string& path);

// What tells one version of a file from another without reading it: the
// file it is (device and inode), its size and when it was last changed. A
// file replaced or written again gets another stamp, unless it is written
// in place to the same size within the same step of the system's file
// clock (a few milliseconds) as the last look.
struct FileStamp {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  int64_t changed_seconds = 0;
  int64_t changed_nanoseconds = 0;
  bool operator==(const FileStamp&) const = default;
};

// The stamp of the regular file at the path (following links); none when
// nothing readable of that kind stands there.
std::optional<FileStamp> StampOf(const std::string& path);

}  // namespace mozaru::platform
