#pragma once

#include <functional>
#include <string>

#include "base/result.h"

namespace mozaru::platform::idle {

// Calls `on_change` from the main loop when the file `name` in `folder`
// (which ends with '/') is written, replaced, made or removed, and nothing
// otherwise: the launcher sleeps meanwhile. A folder that is not there yet
// is watched for from its parent and followed once it is made.
class FileWatch {
 public:
  FileWatch(std::string folder, std::string name,
            std::function<void()> on_change);
  ~FileWatch();
  FileWatch(const FileWatch&) = delete;
  FileWatch& operator=(const FileWatch&) = delete;

 private:
  static int Readable(int fd, unsigned condition, void* self);
  void WatchFolder();
  void OnEvents();

  std::string folder_, name_;
  std::function<void()> on_change_;
  int fd_ = -1;
  int folder_watch_ = -1;
  int parent_watch_ = -1;
  unsigned source_ = 0;
};

// The bytes of a small file such as Data.ini, at most 1 MB of them (the
// launcher has no use for more); says why not.
Result<std::string> ReadSmallFile(const std::string& path);

}  // namespace mozaru::platform::idle
