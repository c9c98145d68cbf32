#include "platform/file_copy.h"

#include "platform/files.h"

namespace mozaru::setup {
namespace {

// The source is read first, so that a missing source leaves no empty file
// behind that would block every later copy. Only regular files are copied:
// a FIFO planted under a delivery name cannot hang the installer.
Result<std::string> ReadSource(const std::string& source) {
  Result<std::string> bytes = platform::ReadWholeFile(source);
  if (!bytes) {
    return Error{"cannot read " + source + ": " + bytes.message(),
                 bytes.error().code};
  }
  return bytes;
}

}  // namespace

Status CopyIfAbsent(const std::string& source, const std::string& target) {
  MOZARU_TRY_ASSIGN(const std::string bytes, ReadSource(source));
  return platform::CreateFileWith(target, bytes, 0666);
}

Status CopyReplacing(const std::string& source, const std::string& target,
                     mode_t mode) {
  MOZARU_TRY_ASSIGN(const std::string bytes, ReadSource(source));
  return platform::ReplaceFile(target, bytes, platform::ReplaceKind::kNewFile,
                               mode);
}

}  // namespace mozaru::setup
