/*
 * Lists processes, splits NUL-separated files and searches memory maps, all from /proc.
 * ReadProcFile feeds the three lookups and gives an empty or shortened string for a process that
 * has gone, so they treat missing data as an ordinary result and do not throw for it.
 */
#include "tests/support/proc.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace mozaru::e2e {
namespace {

namespace fs = std::filesystem;

// A file of /proc/PID, which goes away with its process at any moment, even
// while it is read: what could be read, or nothing.
std::string ReadProcFile(const fs::path& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string bytes;
  char chunk[4096];
  for (;;) {
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got <= 0) break;
    bytes.append(chunk, static_cast<size_t>(got));
  }
  close(fd);
  return bytes;
}

}  // namespace

// A field is stored only when its closing NUL is reached, so bytes after the last NUL are dropped.
// Two NULs in a row give an empty field.
std::vector<std::string> ProcFields(const fs::path& path) {
  std::vector<std::string> fields;
  std::string field;
  for (const char c : ReadProcFile(path)) {
    if (c == '\0') {
      fields.push_back(field);
      field.clear();
    } else {
      field += c;
    }
  }
  return fields;
}

std::vector<ProcessEntry> LiveProcesses() {
  std::vector<ProcessEntry> processes;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return processes;
  while (const dirent* entry = readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    // Names such as "self" or "meminfo" parse to 0 and are passed over.
    if (pid <= 0 || *end != '\0') continue;
    const fs::path folder = fs::path("/proc") / entry->d_name;
    const std::string stat = ReadProcFile(folder / "stat");
    // The program name in stat may itself hold spaces and parentheses, so the last ')' ends it. In
    // "7 (a) b) S 1" the state is two bytes after it and the parent PID begins four bytes after
    // it.
    const size_t paren = stat.rfind(')');
    if (paren == std::string::npos || paren + 4 > stat.size()) continue;
    const char state = stat[paren + 2];
    if (state == 'Z' || state == 'X') continue;
    ProcessEntry process;
    process.pid = static_cast<pid_t>(pid);
    process.parent = static_cast<pid_t>(std::atol(stat.c_str() + paren + 4));
    std::error_code error;
    process.exe = fs::read_symlink(folder / "exe", error).string();
    process.environment = ReadProcFile(folder / "environ");
    processes.push_back(process);
  }
  closedir(proc);
  return processes;
}

std::string Describe(const std::vector<ProcessEntry>& processes) {
  std::string text;
  for (const ProcessEntry& p : processes) {
    text += std::to_string(p.pid) + " " + p.exe + "\n";
  }
  return text;
}

bool Maps(pid_t pid, const std::string& part) {
  const std::string maps =
      ReadProcFile(fs::path("/proc") / std::to_string(pid) / "maps");
  for (size_t start = 0; start < maps.size();) {
    const size_t end = maps.find('\n', start);
    // On a line without a path this finds a slash of a later line, beyond end, or none; the
    // comparison below then rejects the line.
    const size_t slash = maps.find('/', start);
    if (slash < end &&
        maps.substr(slash, end - slash).find(part) != std::string::npos) {
      return true;
    }
    start = end == std::string::npos ? maps.size() : end + 1;
  }
  return false;
}

}  // namespace mozaru::e2e
