#include "model/settings_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <system_error>

#include "model/ini_edit.h"

// The library is used header-only and without its wide-character
// converters: the file is kept as the bytes it holds, UTF-8 or not.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

namespace mozaru {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

enum class ReadOutcome { kRead, kMissing, kFailed };

struct FileBytes {
  ReadOutcome outcome = ReadOutcome::kMissing;
  int error = 0;
  std::string bytes;
  struct stat status {};
};

// A directory or a FIFO at the path is an unreadable file, not a missing
// one; O_NONBLOCK keeps a FIFO from stalling the caller.
FileBytes ReadFileBytes(const std::string& path) {
  FileBytes file;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    file.error = errno;
    file.outcome = errno == ENOENT || errno == ENOTDIR ? ReadOutcome::kMissing
                                                       : ReadOutcome::kFailed;
    return file;
  }
  file.outcome = ReadOutcome::kFailed;
  if (fstat(fd, &file.status) != 0) {
    file.error = errno;
  } else if (!S_ISREG(file.status.st_mode)) {
    file.error = S_ISDIR(file.status.st_mode) ? EISDIR : EINVAL;
  } else {
    file.bytes.reserve(static_cast<size_t>(file.status.st_size));
    char chunk[16384];
    for (;;) {
      const ssize_t n = read(fd, chunk, sizeof chunk);
      if (n > 0) {
        file.bytes.append(chunk, static_cast<size_t>(n));
      } else if (n == 0) {
        file.outcome = ReadOutcome::kRead;
        break;
      } else if (errno != EINTR) {
        file.error = errno;
        break;
      }
    }
  }
  close(fd);
  return file;
}

std::string ErrorText(int error) {
  return std::system_category().message(error);
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string FailureMessage(const std::string& path) {
  return path + " に書き込めません";
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// The rename is only durable once the folder itself is on disk. A file
// system that cannot sync folders (EINVAL) has nothing more to offer.
bool SyncFolder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return true;  // a folder we may write but not list
  const bool synced = fsync(fd) == 0 || errno == EINVAL;
  close(fd);
  return synced;
}

// Writing through a link keeps the link; replacing it would cut the user's
// settings loose from wherever they chose to keep them.
std::optional<std::string> ResolveTarget(const std::string& path) {
  struct stat status {};
  if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
    return path;
  }
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) return std::nullopt;
  std::string target = real;
  free(real);
  return target;
}

// A save that was killed between creating its temporary copy and renaming it
// leaves the copy behind, and every such kill would add one more. Copies of
// this file older than a minute belong to no save still running, since a save
// takes milliseconds, so the next save removes them.
void RemoveStaleCopies(const std::string& folder, const std::string& prefix) {
  constexpr time_t kStaleSeconds = 60;
  constexpr size_t kSuffixLength = 6;  // mkostemp's XXXXXX
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  const time_t now = time(nullptr);
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name.size() != prefix.size() + kSuffixLength ||
        !name.starts_with(prefix)) {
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

// True when the reader finds `value` for the entry written and every other
// entry of ours as it was before.
bool ReadsBack(const std::string& old, const std::string& bytes,
               std::string_view section, std::string_view key,
               std::string_view value) {
  CSimpleIniA before(/*utf8=*/true, /*multikey=*/false, /*multiline=*/false);
  CSimpleIniA after(/*utf8=*/true, /*multikey=*/false, /*multiline=*/false);
  if (before.LoadData(old) < 0 || after.LoadData(bytes) < 0) return false;
  const std::string written_section(section);
  const std::string written_key(key);
  const char* read =
      after.GetValue(written_section.c_str(), written_key.c_str(), nullptr);
  if (read == nullptr || std::string_view(read) != value) return false;
  const std::pair<const char*, const char*> ours[] = {
      {kTimerSection, kIntervalKey},
      {kColourSection, kFlagKey},
      {kOnlyUserSection, kFlagKey}};
  for (const auto& [other_section, other_key] : ours) {
    if (strcasecmp(other_section, written_section.c_str()) == 0 &&
        strcasecmp(other_key, written_key.c_str()) == 0) {
      continue;
    }
    if (std::string_view(before.GetValue(other_section, other_key, "")) !=
        std::string_view(after.GetValue(other_section, other_key, ""))) {
      return false;
    }
  }
  return true;
}

std::optional<std::string> RewriteWithLibrary(const std::string& old,
                                              std::string_view section,
                                              std::string_view key,
                                              std::string_view value) {
  CSimpleIniA ini(/*utf8=*/true, /*multikey=*/false, /*multiline=*/false);
  ini.SetSpaces(false);
  if (ini.LoadData(old) < 0) return std::nullopt;
  if (ini.SetValue(std::string(section).c_str(), std::string(key).c_str(),
                   std::string(value).c_str()) < 0) {
    return std::nullopt;
  }
  std::string bytes;
  if (ini.Save(bytes, std::string_view(old).starts_with(kUtf8Bom)) < 0) {
    return std::nullopt;
  }
  return bytes;
}

}  // namespace

std::optional<int32_t> ParseIniInteger(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  // Accumulating as a negative number reaches INT32_MIN without overflow.
  int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 - (c - '0');
    if (value < INT32_MIN) return std::nullopt;
  }
  if (!negative) {
    value = -value;
    if (value > INT32_MAX) return std::nullopt;
  }
  return static_cast<int32_t>(value);
}

std::string SettingsPath(const std::string& data_folder) {
  return data_folder + "Data.ini";
}

SettingsText ReadSettingsText(const std::string& path) {
  SettingsText text;
  const FileBytes file = ReadFileBytes(path);
  if (file.outcome == ReadOutcome::kFailed) {
    text.read_error = ErrorText(file.error);
    return text;
  }
  if (file.outcome == ReadOutcome::kMissing) return text;
  text.found = true;
  text.holds_nul = file.bytes.find('\0') != std::string::npos;
  CSimpleIniA ini(/*utf8=*/true, /*multikey=*/false, /*multiline=*/false);
  if (ini.LoadData(file.bytes) < 0) return text;
  text.interval = ini.GetValue(kTimerSection, kIntervalKey, "");
  text.colour_by_idiom = ini.GetValue(kColourSection, kFlagKey, "");
  text.only_user_idioms = ini.GetValue(kOnlyUserSection, kFlagKey, "");
  return text;
}

SettingsValues ToSettingsValues(const SettingsText& text) {
  SettingsValues values;
  values.interval_ms =
      ParseIniInteger(text.interval).value_or(kDefaultIntervalMs);
  values.colour_by_idiom = ParseIniInteger(text.colour_by_idiom).value_or(0);
  values.only_user_idioms = ParseIniInteger(text.only_user_idioms).value_or(0);
  return values;
}

SettingsValues ReadSettingsFile(const std::string& path) {
  return ToSettingsValues(ReadSettingsText(path));
}

SaverSettings ToSaverSettings(const SettingsValues& values,
                              int user_idiom_count) {
  SaverSettings settings;
  settings.interval_ms =
      values.interval_ms > 0 ? values.interval_ms : kDefaultIntervalMs;
  settings.colour_by_idiom = values.colour_by_idiom;
  settings.only_user_idioms = user_idiom_count >= 1 && values.only_user_idioms;
  return settings;
}

SaverSettings LoadSettings(const std::string& data_folder,
                           int user_idiom_count) {
  return ToSaverSettings(ReadSettingsFile(SettingsPath(data_folder)),
                         user_idiom_count);
}

std::optional<std::string> WriteSettingValue(const std::string& path,
                                             std::string_view section,
                                             std::string_view key,
                                             std::string_view value) {
  // Written as is, a line break, a ']' in a section name or a '=' in a key
  // would put entries into the file that nobody asked for.
  constexpr std::string_view kLineEnds("\r\n\0", 3);
  if (section.empty() || key.empty() ||
      section.find_first_of(kLineEnds) != std::string_view::npos ||
      key.find_first_of(kLineEnds) != std::string_view::npos ||
      value.find_first_of(kLineEnds) != std::string_view::npos ||
      section.find(']') != std::string_view::npos ||
      key.find('=') != std::string_view::npos) {
    return FailureMessage(path);
  }
  const std::optional<std::string> target = ResolveTarget(path);
  if (!target) return FailureMessage(path);

  const FileBytes old = ReadFileBytes(*target);
  if (old.outcome == ReadOutcome::kFailed) return FailureMessage(path);
  // The rename below would replace a file that the user marked read-only;
  // writing it in place would fail, and so does this.
  if (old.outcome == ReadOutcome::kRead &&
      faccessat(AT_FDCWD, target->c_str(), W_OK, AT_EACCESS) != 0) {
    return FailureMessage(path);
  }
  // The library stops at a NUL byte and would drop whatever follows it, so
  // such a file is not ours to rewrite: it stays as it is and the failure
  // is reported.
  if (old.bytes.find('\0') != std::string::npos) return FailureMessage(path);

  std::string bytes = SetIniValue(old.bytes, section, key, value);
  // Lines written by hand can be odd enough that the reader and the line
  // editor see them differently. Then the library rewrites the file: it
  // drops what it cannot read, but what is saved is what is read next time.
  if (!ReadsBack(old.bytes, bytes, section, key, value)) {
    const std::optional<std::string> rewritten =
        RewriteWithLibrary(old.bytes, section, key, value);
    if (!rewritten) return FailureMessage(path);
    bytes = *rewritten;
  }

  const size_t slash = target->rfind('/');
  const std::string folder =
      slash == std::string::npos ? "./" : target->substr(0, slash + 1);
  const std::string name =
      slash == std::string::npos ? *target : target->substr(slash + 1);
  // A hidden name in the same folder: rename is atomic only within one file
  // system, and a directory listing does not show a half-written copy.
  RemoveStaleCopies(folder, "." + name + ".");
  std::string temp = folder + "." + name + ".XXXXXX";
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return FailureMessage(path);

  const mode_t mode =
      old.outcome == ReadOutcome::kRead ? (old.status.st_mode & 0777) : 0644;
  bool ok = WriteAll(fd, bytes) && fchmod(fd, mode) == 0;
  ok = ok && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  if (!ok || rename(temp.c_str(), target->c_str()) != 0) {
    unlink(temp.c_str());
    return FailureMessage(path);
  }
  if (!SyncFolder(folder)) return FailureMessage(path);
  return std::nullopt;
}

std::optional<std::string> SaveSettings(const std::string& path,
                                        const SettingsValues& values,
                                        const SettingWriter& write) {
  if (auto error = write(path, kColourSection, kFlagKey,
                         values.colour_by_idiom ? "1" : "0")) {
    return error;
  }
  if (auto error = write(path, kTimerSection, kIntervalKey,
                         std::to_string(values.interval_ms))) {
    return error;
  }
  return write(path, kOnlyUserSection, kFlagKey,
               values.only_user_idioms ? "1" : "0");
}

std::optional<std::string> SaveSettings(const std::string& path,
                                        const SettingsValues& values) {
  return SaveSettings(path, values, WriteSettingValue);
}

int IntervalToPosition(int32_t interval_ms) {
  return std::clamp(interval_ms / 250 - 2, 0, 4);
}

int32_t PositionToInterval(int position) {
  return std::clamp(position, 0, 4) * 250 + 500;
}

}  // namespace mozaru
