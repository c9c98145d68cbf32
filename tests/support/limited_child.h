// A child process that runs a piece of the test under an address-space
// limit, to show what the code does when memory cannot be had.
#ifndef MOZARU_TESTS_SUPPORT_LIMITED_CHILD_H_
#define MOZARU_TESTS_SUPPORT_LIMITED_CHILD_H_

#include <cstddef>
#include <functional>

namespace mozaru::test {

// How the child ended: its exit code, or the signal that ended it.
struct ChildEnd {
  bool exited = false;
  int code = 0;    // when exited
  int signal = 0;  // when not
};

// Forks a child whose address space may grow by at most extra_bytes beyond
// what it holds at the fork, runs body there and exits with what body
// gives (2 when the limit cannot be set), and waits for it. Throws when no
// child can be made. AddressSanitizer reserves more address space than such
// a limit leaves, so a test that uses this skips under it.
ChildEnd RunWithinAddressSpace(size_t extra_bytes,
                               const std::function<int()>& body);

}  // namespace mozaru::test

#endif  // MOZARU_TESTS_SUPPORT_LIMITED_CHILD_H_
