// What the idle launcher's end-to-end tests share: a folder with the
// launcher and a saver beside it, as the installer lays them out, and a
// look at the processes the launcher started.
#ifndef MOZARU_TESTS_SUPPORT_IDLE_BED_H_
#define MOZARU_TESTS_SUPPORT_IDLE_BED_H_

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace mozaru::e2e {

// A saver of the tests' own, installed as "mozaru-saver" (the packaged
// name): each run appends its PID to `log` and then sleeps until it is
// ended, as a saver on the screen does. With fail, it appends and exits 1
// at once.
enum class FakeSaver { kRuns, kFails };
void PlaceFakeSaver(const std::filesystem::path& folder,
                    const std::filesystem::path& log, FakeSaver kind);

// Copies a program (the launcher, a test helper) into folder under its own
// name, where everyone may read and enter: the account a root test runner
// switches to may not reach the build tree. Returns the copy's path.
std::filesystem::path PlaceProgram(const std::filesystem::path& folder,
                                   const std::filesystem::path& program);

// The live children of `parent`; with `exe`, only those that run it. A
// launcher has other children than its saver for a moment (on GNOME it asks
// gsettings for the blank delay), so a test that follows its saver names
// the saver's program.
std::vector<pid_t> ChildrenOf(pid_t parent);
std::vector<pid_t> ChildrenOf(pid_t parent, const std::filesystem::path& exe);

// The live process running `exe` whose environment holds `entry`
// ("HOME=..."), for programs started under runuser or a session script.
std::optional<pid_t> FindProcess(const std::string& exe,
                                 const std::string& entry);

// The PIDs in a fake saver's log.
std::vector<pid_t> LoggedPids(const std::filesystem::path& log);

}  // namespace mozaru::e2e

#endif  // MOZARU_TESTS_SUPPORT_IDLE_BED_H_
