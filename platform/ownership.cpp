#include "platform/ownership.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace mozaru::platform {
namespace {

// Whether the thing at `path`, and what a link there leads to, is `owner`'s.
// Nothing there: nothing is known yet.
enum class Owned { kNothing, kYes, kNo };

Owned OwnedBy(const std::filesystem::path& path, uid_t owner) {
  struct stat status {};
  if (lstat(path.c_str(), &status) != 0) {
    return errno == ENOENT || errno == ENOTDIR ? Owned::kNothing : Owned::kNo;
  }
  if (status.st_uid != owner) return Owned::kNo;
  if (S_ISLNK(status.st_mode) &&
      (stat(path.c_str(), &status) != 0 || status.st_uid != owner)) {
    return Owned::kNo;
  }
  return Owned::kYes;
}

}  // namespace

bool WritesForAnotherUser(const std::string& path) {
  const uid_t self = geteuid();
  if (self != 0) return false;
  std::filesystem::path at = path;
  if (OwnedBy(at, self) == Owned::kNo) return true;
  for (at = at.parent_path(); !at.empty(); at = at.parent_path()) {
    const Owned owned = OwnedBy(at, self);
    if (owned != Owned::kNothing) return owned == Owned::kNo;
    if (at == at.parent_path()) break;
  }
  return false;
}

}  // namespace mozaru::platform
