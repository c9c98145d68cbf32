/*
 * Runs a test body in a forked child under a memory ceiling and turns the wait status into a
 * ChildEnd.
 */
#include "tests/support/limited_child.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace mozaru::test {

ChildEnd RunWithinAddressSpace(size_t extra_bytes,
                               const std::function<int()>& body) {
  const pid_t child = fork();
  if (child < 0) throw std::system_error(errno, std::generic_category());
  if (child == 0) {
    // The first number in statm is the program's total size in pages: 1000 pages of 4096 bytes and
    // extra_bytes of 1048576 make a limit of 5144576.
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    const rlim_t limit = static_cast<rlim_t>(pages) *
                             static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) +
                         static_cast<rlim_t>(extra_bytes);
    const struct rlimit small { limit, limit };
    if (setrlimit(RLIMIT_AS, &small) != 0) _exit(2);
    // _exit skips the atexit handlers inherited from the parent.
    _exit(body());
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) throw std::system_error(errno, std::generic_category());
  }
  if (WIFEXITED(status)) return {true, WEXITSTATUS(status), 0};
  return {false, 0, WTERMSIG(status)};
}

}  // namespace mozaru::test
