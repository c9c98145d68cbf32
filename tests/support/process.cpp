/*
 * Starts a program with an adjusted environment, follows it to its exit and optionally collects
 * its output. The constructor forks and waits on a close-on-exec pipe, so it returns only once
 * exec has succeeded and throws otherwise. Exit status is gathered solely by Reap, which the other
 * methods go through and which fills exit_code_ once. With capture on, a reader thread and Output
 * both drain the pipe into output_ under output_mutex_, and a second pipe tells the thread to
 * stop.
 */
#include "tests/support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "tests/support/internal.h"

extern char** environ;

namespace mozaru::e2e {
namespace {

using std::chrono::milliseconds;

// The file type is checked as well because directories also pass the X_OK test.
bool IsExecutableFile(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         access(path.c_str(), X_OK) == 0;
}

// Resolved before fork so that a missing program is reported here, with its
// name, instead of as a child exiting with 127.
std::string ResolveProgram(const std::string& name, const std::string& path) {
  // A name with a slash is not searched for; if it is missing, exec reports that through the pipe.
  if (name.find('/') != std::string::npos) return name;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    std::string dir = path.substr(start, end - start);
    // An empty entry means the current directory, as in a shell. "/bin:" ends in one, which is why
    // the loop also runs with start equal to the size.
    if (dir.empty()) dir = ".";
    const std::string candidate = dir + "/" + name;
    if (IsExecutableFile(candidate)) return candidate;
    start = end + 1;
  }
  Fail("cannot find '" + name + "' on PATH " + path);
}

// Runs in the forked child, so it sticks to async-signal-safe calls. An
// exec failure is reported through exec_fd, which closes by itself on a
// successful exec.
[[noreturn]] void ExecChild(const char* path, char* const argv[],
                            char* const envp[], int output_fd, int inherited_fd,
                            int exec_fd, pid_t parent) {
  auto fail = [exec_fd](int error) {
    [[maybe_unused]] ssize_t ignored = write(exec_fd, &error, sizeof error);
    _exit(127);
  };
  // Linux sends this signal when the thread that forked ends, so the child does not outlive the
  // thread that created its Process.
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail(errno);
  // The parent may have died before the line above took effect.
  if (getppid() != parent) _exit(127);

  // Ignored signals and the signal mask survive exec; the child should
  // start as if from a shell.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = SIG_DFL;
  // The calls for SIGKILL and SIGSTOP are refused, which does no harm as their action cannot
  // change.
  for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &action, nullptr);

  // A child must never read the terminal the tests were started from.
  const int null_fd = open("/dev/null", O_RDONLY);
  if (null_fd < 0 || dup2(null_fd, 0) < 0) fail(errno);
  if (output_fd >= 0 && (dup2(output_fd, 1) < 0 || dup2(output_fd, 2) < 0)) {
    fail(errno);
  }
  // Whatever else the test process has open stays out of the child.
  if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
    // Without close_range, descriptors are marked one by one, up to the soft limit if it is below
    // 65536 and otherwise up to 4096. They are marked rather than closed because exec_fd must
    // still carry an exec failure.
    struct rlimit limit;
    int max_fd = 4096;
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 &&
        limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < 65536) {
      max_fd = static_cast<int>(limit.rlim_cur);
    }
    for (int fd = 3; fd < max_fd; ++fd) fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  // Comes after the sweep above, which marked this descriptor too.
  if (inherited_fd >= 0 && fcntl(inherited_fd, F_SETFD, 0) != 0) fail(errno);
  execve(path, argv, envp);
  fail(errno);
  _exit(127);
}

}  // namespace

Process::Process(std::vector<std::string> argv,
                 std::map<std::string, std::string> env, bool capture_output)
    : Process(std::move(argv), std::move(env), capture_output, -1) {}

Process::Process(std::vector<std::string> argv,
                 std::map<std::string, std::string> env, bool capture_output,
                 int inherited_fd) {
  if (argv.empty()) Fail("Process needs at least a program name");
  program_ = argv[0];

  std::map<std::string, std::string> merged;
  // emplace keeps the first value of a repeated name; the caller's entries then override by
  // assignment.
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string pair = *entry;
    const size_t equals = pair.find('=');
    if (equals != std::string::npos) {
      merged.emplace(pair.substr(0, equals), pair.substr(equals + 1));
    }
  }
  for (auto& [name, value] : env) merged[name] = value;
  const auto path_entry = merged.find("PATH");
  // The search uses the child's PATH, so one passed in env decides which program runs.
  const std::string path = ResolveProgram(
      argv[0], path_entry != merged.end() ? path_entry->second
                                          : "/usr/local/bin:/usr/bin:/bin");

  // Everything the child needs is built before fork: after it, only
  // async-signal-safe calls are allowed.
  std::vector<std::string> env_strings;
  for (const auto& [name, value] : merged) {
    env_strings.push_back(name + "=" + value);
  }
  std::vector<char*> envp;
  // The pointers lead into env_strings, which must be complete by now: growing it could move the
  // strings.
  for (std::string& entry : env_strings) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<char*> argvp;
  for (std::string& arg : argv) argvp.push_back(arg.data());
  argvp.push_back(nullptr);

  int exec_pipe[2];
  if (pipe2(exec_pipe, O_CLOEXEC) != 0) {
    Fail("pipe: " + std::string(std::strerror(errno)));
  }
  int output_pipe[2] = {-1, -1};
  if (capture_output && (pipe2(output_pipe, O_CLOEXEC) != 0 ||
                         pipe2(stop_fds_, O_CLOEXEC) != 0)) {
    // Closing descriptors may change errno, so it is kept for the message.
    const int error = errno;
    CloseFd(exec_pipe[0]);
    CloseFd(exec_pipe[1]);
    CloseFd(output_pipe[0]);
    CloseFd(output_pipe[1]);
    Fail("pipe: " + std::string(std::strerror(error)));
  }

  // Taken before fork so that the child can tell whether its parent has changed.
  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ == 0) {
    ExecChild(path.c_str(), argvp.data(), envp.data(), output_pipe[1],
              inherited_fd, exec_pipe[1], parent);
  }
  const int fork_error = errno;
  // While the parent held this write end, the read below would not see end of file after a
  // successful exec.
  CloseFd(exec_pipe[1]);
  CloseFd(output_pipe[1]);

  int exec_error = 0;
  if (pid_ > 0) {
    ssize_t n;
    do {
      n = read(exec_pipe[0], &exec_error, sizeof exec_error);
    } while (n < 0 && errno == EINTR);
    // A successful exec closes the pipe and the read gives 0 bytes; a whole int is the errno of
    // the step that failed.
    if (n != static_cast<ssize_t>(sizeof exec_error)) exec_error = 0;
  }
  CloseFd(exec_pipe[0]);

  if (pid_ < 0 || exec_error != 0) {
    // The destructor does not run when a constructor throws, so the child is collected and the
    // descriptors closed here.
    if (pid_ > 0) Reap(true);
    CloseFd(output_pipe[0]);
    CloseFd(stop_fds_[0]);
    CloseFd(stop_fds_[1]);
    Fail("cannot start " + path + ": " +
         std::strerror(pid_ < 0 ? fork_error : exec_error));
  }

  if (capture_output) {
    output_fd_ = output_pipe[0];
    // Non-blocking, so that DrainLocked returns on an empty pipe instead of waiting with the mutex
    // held.
    fcntl(output_fd_, F_SETFL, fcntl(output_fd_, F_GETFL) | O_NONBLOCK);
    reader_ = std::thread([this] { ReadLoop(); });
  }
}

Process::~Process() {
  // Once the child is reaped its PID may belong to another process, so a known exit code rules out
  // the kill.
  if (!exit_code_) {
    kill(pid_, SIGKILL);
    Reap(true);
  }
  if (reader_.joinable()) {
    // The child is gone, but a grandchild may still hold the pipe open, so
    // the reader is told to stop rather than waited on for end of file.
    const char stop = 0;
    [[maybe_unused]] ssize_t ignored = write(stop_fds_[1], &stop, 1);
    reader_.join();
  }
  CloseFd(output_fd_);
  CloseFd(stop_fds_[0]);
  CloseFd(stop_fds_[1]);
}

// Collects the exit status at most once. Without block, a child still running makes waitpid return
// 0 and leaves exit_code_ unset.
void Process::Reap(bool block) {
  if (exit_code_) return;
  int status = 0;
  pid_t result;
  do {
    result = waitpid(pid_, &status, block ? 0 : WNOHANG);
  } while (result < 0 && errno == EINTR);
  if (result == pid_) {
    // Follows the shell's convention: an exit by SIGKILL (9) becomes 137.
    exit_code_ =
        WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
  } else if (result < 0) {
    // Someone else reaped it (SIGCHLD ignored); its code is lost.
    std::fprintf(stderr, "x_harness: cannot wait for %s (pid %d): %s\n",
                 program_.c_str(), pid_, std::strerror(errno));
    exit_code_ = -1;
  }
}

bool Process::Running() {
  Reap(false);
  return !exit_code_;
}

// Looks before it checks the time, so a timeout of zero still notices a child that has ended.
std::optional<int> Process::WaitExit(milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    Reap(false);
    if (exit_code_) return exit_code_;
    if (Clock::now() >= deadline) return std::nullopt;
    SleepAtMost(milliseconds(5), deadline);
  }
}

void Process::Signal(int sig) {
  if (!exit_code_) kill(pid_, sig);
}

bool Process::Catches(int sig) {
  if (!Running()) return false;
  std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("SigCgt:", 0) != 0) continue;
    // The mask is hexadecimal with signal n at bit n - 1: SIGTERM (15) is bit 14, 0x4000.
    const unsigned long long caught =
        std::strtoull(line.c_str() + 7, nullptr, 16);
    return (caught >> (sig - 1)) & 1;
  }
  return false;
}

std::string Process::Output() {
  std::lock_guard<std::mutex> lock(output_mutex_);
  // Reads what is in the pipe now, so the result does not depend on whether the reader thread has
  // woken yet.
  if (output_fd_ >= 0) DrainLocked();
  return output_;
}

// The caller holds output_mutex_. True means the pipe is empty but still open; false means end of
// file or a read error, after which ReadLoop ends.
bool Process::DrainLocked() {
  char buffer[8192];
  for (;;) {
    const ssize_t n = read(output_fd_, buffer, sizeof buffer);
    if (n > 0) {
      output_.append(buffer, static_cast<size_t>(n));
    } else if (n == 0) {
      return false;
    } else if (errno != EINTR) {
      return errno == EAGAIN || errno == EWOULDBLOCK;
    }
  }
}

void Process::ReadLoop() {
  for (;;) {
    // Waits without the mutex, so Output can be called while the child is silent.
    pollfd fds[2] = {{output_fd_, POLLIN, 0}, {stop_fds_[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // The stop pipe comes first: a grandchild that keeps writing cannot hold up the destructor's
    // join.
    if (fds[1].revents != 0) return;
    std::lock_guard<std::mutex> lock(output_mutex_);
    if (!DrainLocked()) return;
  }
}

}  // namespace mozaru::e2e
