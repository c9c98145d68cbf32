#include "forms/user_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "model/user_idioms.h"

namespace mozaru {

std::optional<std::string> CreateFileIfMissing(const std::string& path) {
  const std::string failure = "ファイル " + path + " を作成できません";
  // O_EXCL makes the test for an existing file and the creation one step,
  // and O_NOFOLLOW keeps a link at the path from creating its target.
  const int fd = open(
      path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd >= 0) {
    // Nothing was written, so a failing close loses nothing.
    close(fd);
    return std::nullopt;
  }
  if (errno != EEXIST) return failure;
  // A link is followed here on purpose: the user may keep their idioms
  // elsewhere, and an editor handed the link edits what it points at.
  struct stat status {};
  if (stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
    return failure;
  }
  return std::nullopt;
}

std::optional<std::string> OpenUserIdiomFile(const std::string& data_folder,
                                             const FileOpener& open) {
  const std::string path = UserIdiomPath(data_folder);
  if (auto error = CreateFileIfMissing(path)) return error;
  open(path);
  return std::nullopt;
}

}  // namespace mozaru
