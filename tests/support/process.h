// Child processes for end-to-end tests: started with their own argv and
// environment, their output captured, waited for with a timeout.
#ifndef MOZARU_TESTS_SUPPORT_PROCESS_H_
#define MOZARU_TESTS_SUPPORT_PROCESS_H_

#include <sys/types.h>

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace mozaru::e2e {

class XServer;

// A child process with its own argv and additions to this process's
// environment. The program is looked up on PATH when argv[0] has no slash.
// With capture_output, stdout and stderr go into one pipe that a reader
// thread drains, so a chatty child never blocks on a full pipe; otherwise
// the child shares this process's stdout and stderr.
//
// The child gets PR_SET_PDEATHSIG(SIGKILL), so a test that crashes takes its
// children with it. The kernel ties that to the thread that started the
// child: create a Process on a thread that outlives it.
class Process {
 public:
  explicit Process(std::vector<std::string> argv,
                   std::map<std::string, std::string> env = {},
                   bool capture_output = true);
  // SIGKILLs the child if it has not been reaped yet, then reaps it.
  ~Process();

  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t pid() const { return pid_; }
  bool Running();
  // The exit code once the child has exited (128 + signal number for a
  // death by signal); nullopt when it is still running after the timeout.
  std::optional<int> WaitExit(std::chrono::milliseconds timeout);
  // Does nothing once the child has been reaped, so a recycled PID is never
  // hit.
  void Signal(int sig);
  // Whether the child has a handler of its own for sig (SigCgt in
  // /proc/PID/status): from then on the signal is the program's business.
  bool Catches(int sig);
  // Everything the child wrote to stdout and stderr so far; empty without
  // capture.
  std::string Output();

 private:
  friend class XServer;
  // Leaves inherited_fd open across exec (Xvfb's -displayfd).
  Process(std::vector<std::string> argv, std::map<std::string, std::string> env,
          bool capture_output, int inherited_fd);

  void Reap(bool block);
  // Moves whatever the pipe holds into output_; output_mutex_ must be held.
  // Returns false at end of file.
  bool DrainLocked();
  void ReadLoop();

  std::string program_;
  pid_t pid_ = -1;
  std::optional<int> exit_code_;
  int output_fd_ = -1;
  int stop_fds_[2] = {-1, -1};
  std::mutex output_mutex_;
  std::string output_;
  std::thread reader_;
};

}  // namespace mozaru::e2e

#endif  // MOZARU_TESTS_SUPPORT_PROCESS_H_
