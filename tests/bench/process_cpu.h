// The CPU time of a whole process, the threads that have ended included,
// as the kernel's task statistics count it (taskstats over generic
// netlink, in nanoseconds). /proc counts a process's threads one by one
// only while they run: a thread that reads a picture and ends is gone from
// /proc/PID/task, and with it its CPU, while /proc/PID/stat, which keeps
// it, counts in clock ticks (10 ms), too coarse for a program that runs a
// few tens of milliseconds a minute.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>

namespace mozaru::bench {

class ProcessCpu {
 public:
  ProcessCpu();
  ~ProcessCpu();
  ProcessCpu(const ProcessCpu&) = delete;
  ProcessCpu& operator=(const ProcessCpu&) = delete;

  // Whether the kernel answers (it has task statistics, and lets us ask).
  bool available() const { return family_ != 0; }

  // The CPU seconds of every thread process `pid` has had; none when the
  // kernel does not answer or the process has gone.
  std::optional<double> Seconds(pid_t pid);

 private:
  // Sends a generic netlink request and reads its answer into `answer`;
  // the answer's length, or 0.
  size_t Ask(uint16_t family, uint8_t command, uint16_t attribute,
             const void* value, uint16_t size, unsigned char* answer,
             size_t room);

  int socket_ = -1;
  uint16_t family_ = 0;
  uint32_t sequence_ = 0;
};

}  // namespace mozaru::bench
