/*
 * Sets up programs for the idle launcher's tests and finds the processes that result. Fake savers
 * and copied programs are placed in a folder, and the processes are then found either by scanning
 * the live ones for parent, program or environment, or by reading the PIDs that a fake saver
 * logged.
 */
#include "tests/support/idle_bed.h"

#include <sstream>

#include "tests/support/files.h"
#include "tests/support/proc.h"

namespace mozaru::e2e {

namespace fs = std::filesystem;

void PlaceFakeSaver(const fs::path& folder, const fs::path& log,
                    FakeSaver kind) {
  // Replaced by rename, so that a launcher starting it meanwhile sees the
  // old script or the new one, never half of one.
  const fs::path part = folder / ".mozaru-saver.part";
  // The exec makes sleep keep the shell's PID, so the number logged by $$ is also that of the
  // process a test later sees running.
  test::WriteFile(
      part,
      "#!/bin/sh\n"
      "echo $$ >> '" +
          log.string() + "'\n" +
          (kind == FakeSaver::kRuns ? "exec sleep 600\n" : "exit 1\n"),
      fs::perms(0755));
  fs::rename(part, folder / "mozaru-saver");
}

fs::path PlaceProgram(const fs::path& folder, const fs::path& program) {
  fs::create_directories(folder);
  // Set explicitly because the umask may have narrowed the mode with which the folder was created.
  fs::permissions(folder, fs::perms(0755));
  const fs::path copy = folder / program.filename();
  fs::copy_file(program, copy, fs::copy_options::overwrite_existing);
  fs::permissions(copy, fs::perms(0755));
  return copy;
}

std::vector<pid_t> ChildrenOf(pid_t parent) {
  std::vector<pid_t> children;
  for (const ProcessEntry& p : LiveProcesses()) {
    if (p.parent == parent) children.push_back(p.pid);
  }
  return children;
}

std::vector<pid_t> ChildrenOf(pid_t parent, const fs::path& exe) {
  std::vector<pid_t> children;
  for (const ProcessEntry& p : LiveProcesses()) {
    if (p.parent == parent && p.exe == exe.string()) children.push_back(p.pid);
  }
  return children;
}

std::optional<pid_t> FindProcess(const std::string& exe,
                                 const std::string& entry) {
  // Environment entries end in a NUL byte. Including it keeps "HOME=/tmp/a" from matching a
  // process with "HOME=/tmp/ab".
  const std::string marker = entry + '\0';
  for (const ProcessEntry& p : LiveProcesses()) {
    if (p.exe == exe && p.environment.find(marker) != std::string::npos) {
      return p.pid;
    }
  }
  return std::nullopt;
}

std::vector<pid_t> LoggedPids(const fs::path& log) {
  std::vector<pid_t> pids;
  std::istringstream lines(test::ReadFile(log));
  pid_t pid = 0;
  while (lines >> pid) pids.push_back(pid);
  return pids;
}

}  // namespace mozaru::e2e
