// The processes of this machine as /proc shows them, for tests that must
// find what a daemon started and make sure nothing of theirs is left.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace mozaru::e2e {

struct ProcessEntry {
  pid_t pid = 0;
  pid_t parent = 0;
  std::string exe;  // empty when it cannot be read
  std::string environment;
};

// Every process that still runs; zombies have ended and only wait for
// whoever adopted them to collect them. A process that ends while it is
// read is left out or seen with what could be read.
std::vector<ProcessEntry> LiveProcesses();

// The NUL-separated fields of a /proc file (cmdline, environ); none when
// the process has gone.
std::vector<std::string> ProcFields(const std::filesystem::path& path);

// One line a process: its PID and program, for failure messages.
std::string Describe(const std::vector<ProcessEntry>& processes);

// Whether a file whose path holds `part` (a library's name, say) is mapped
// into the process.
bool Maps(pid_t pid, const std::string& part);

}  // namespace mozaru::e2e
