// A folder whose file system never answers, as a network folder does
// whose server went away: looking anything up inside it blocks until the
// folder goes. Made with FUSE, which the test serves itself.
#ifndef MOZARU_TESTS_SUPPORT_HUNG_FOLDER_H_
#define MOZARU_TESTS_SUPPORT_HUNG_FOLDER_H_

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace mozaru::test {

class HungFolder {
 public:
  // Mounts the folder; mounted() tells whether the system let us (FUSE
  // needs /dev/fuse and the right to mount), and why_not() why not.
  HungFolder();
  // Ends the file system: every look-up still waiting fails, and the
  // folder goes.
  ~HungFolder();
  HungFolder(const HungFolder&) = delete;
  HungFolder& operator=(const HungFolder&) = delete;

  bool mounted() const { return fd_ >= 0; }
  const std::string& why_not() const { return why_not_; }
  const std::filesystem::path& path() const { return path_; }

  // Waits until a thread of process `pid` waits for the folder's answer.
  // The request is left unread: once a server has read one, the kernel
  // waits for its answer even in a process that is being killed.
  static bool WaitUntilBlocked(pid_t pid, std::chrono::milliseconds timeout);

 private:
  bool AnswerInit();

  int fd_ = -1;
  std::filesystem::path folder_;
  std::filesystem::path path_;
  std::string why_not_;
};

}  // namespace mozaru::test

#endif  // MOZARU_TESTS_SUPPORT_HUNG_FOLDER_H_
