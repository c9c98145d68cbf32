/*
 * Asks the kernel over a generic netlink socket for the CPU time of a whole process, ended threads
 * included. The constructor opens the socket and looks up the number of the task statistics
 * family, which Seconds then puts into each query; while that number is 0, Seconds gives no value.
 * Both send their question through Ask and unpack the answer with ForEachAttribute, one question
 * at a time on the shared socket and sequence counter.
 */
#include "tests/bench/process_cpu.h"

#include <linux/genetlink.h>
#include <linux/netlink.h>
#include <linux/taskstats.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace mozaru::bench {
namespace {

// The attributes of an answer, one after another from `data`.
template <typename Each>
void ForEachAttribute(const unsigned char* data, size_t size, Each&& each) {
  while (size >= NLA_HDRLEN) {
    nlattr attribute;
    std::memcpy(&attribute, data, sizeof attribute);
    // A length below the header's would wrap the value's size, and a length of 0 would keep the
    // loop on the same spot forever.
    if (attribute.nla_len < NLA_HDRLEN || attribute.nla_len > size) return;
    each(attribute.nla_type & NLA_TYPE_MASK, data + NLA_HDRLEN,
         size_t{attribute.nla_len} - NLA_HDRLEN);
    const size_t step = NLA_ALIGN(attribute.nla_len);
    // The last attribute may come without its padding, so the aligned step can pass the end;
    // subtracting it would wrap `size`. A 2-byte value has length 6 and a step of 8.
    if (step >= size) return;
    data += step;
    size -= step;
  }
}

}  // namespace

ProcessCpu::ProcessCpu() {
  socket_ = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_GENERIC);
  if (socket_ < 0) return;
  sockaddr_nl local{};
  local.nl_family = AF_NETLINK;
  if (bind(socket_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    return;
  }
  unsigned char answer[1024];
  // `sizeof` counts the name's closing zero byte, which is sent along with it.
  const size_t size = Ask(GENL_ID_CTRL, CTRL_CMD_GETFAMILY,
                          CTRL_ATTR_FAMILY_NAME, TASKSTATS_GENL_NAME,
                          sizeof TASKSTATS_GENL_NAME, answer, sizeof answer);
  ForEachAttribute(answer, size,
                   [&](int type, const unsigned char* value, size_t length) {
                     if (type == CTRL_ATTR_FAMILY_ID && length >= 2) {
                       std::memcpy(&family_, value, sizeof family_);
                     }
                   });
}

ProcessCpu::~ProcessCpu() {
  if (socket_ >= 0) close(socket_);
}

// Sends one attribute and copies the attributes of the matching answer to `answer`. Returns their
// size in bytes, or 0 on any failure, which ForEachAttribute takes as an empty list.
size_t ProcessCpu::Ask(uint16_t family, uint8_t command, uint16_t attribute,
                       const void* value, uint16_t size, unsigned char* answer,
                       size_t room) {
  struct {
    nlmsghdr header;
    genlmsghdr generic;
    nlattr attribute;
    unsigned char value[64];
  } request{};
  if (size > sizeof request.value) return 0;
  request.attribute.nla_type = attribute;
  request.attribute.nla_len = static_cast<uint16_t>(NLA_HDRLEN + size);
  std::memcpy(request.value, value, size);
  request.generic.cmd = command;
  request.generic.version = 1;
  request.header.nlmsg_type = family;
  request.header.nlmsg_flags = NLM_F_REQUEST;
  request.header.nlmsg_seq = ++sequence_;
  // For a 4-byte process id this is 16 + 4 + 8 = 28 bytes; `value` beyond that is not sent.
  request.header.nlmsg_len = static_cast<uint32_t>(
      NLMSG_HDRLEN + GENL_HDRLEN + NLA_ALIGN(request.attribute.nla_len));
  if (send(socket_, &request, request.header.nlmsg_len, 0) < 0) return 0;
  unsigned char buffer[4096];
  for (;;) {
    const ssize_t got = recv(socket_, buffer, sizeof buffer, 0);
    // The cast keeps the comparison signed, so that recv's -1 ends here too.
    if (got < static_cast<ssize_t>(NLMSG_HDRLEN)) return 0;
    nlmsghdr header;
    std::memcpy(&header, buffer, sizeof header);
    // An answer to an earlier question that timed out is passed over.
    if (header.nlmsg_seq != sequence_) continue;
    if (header.nlmsg_type == NLMSG_ERROR || header.nlmsg_len > got ||
        header.nlmsg_len < NLMSG_HDRLEN + GENL_HDRLEN) {
      return 0;
    }
    const size_t length = header.nlmsg_len - NLMSG_HDRLEN - GENL_HDRLEN;
    if (length > room) return 0;
    std::memcpy(answer, buffer + NLMSG_HDRLEN + GENL_HDRLEN, length);
    return length;
  }
}

std::optional<double> ProcessCpu::Seconds(pid_t pid) {
  if (family_ == 0) return std::nullopt;
  const uint32_t tgid = static_cast<uint32_t>(pid);
  unsigned char answer[2048];
  const size_t size = Ask(family_, TASKSTATS_CMD_GET, TASKSTATS_CMD_ATTR_TGID,
                          &tgid, sizeof tgid, answer, sizeof answer);
  // The statistics of the whole group lie inside an aggregate, beside its
  // id; cpu_run_virtual_total adds up the run time of every thread, live
  // or ended.
  std::optional<double> seconds;
  ForEachAttribute(
      answer, size, [&](int type, const unsigned char* value, size_t length) {
        if (type != TASKSTATS_TYPE_AGGR_TGID) return;
        ForEachAttribute(
            value, length,
            [&](int inner, const unsigned char* stats, size_t stats_length) {
              // Only the bytes up to the end of this one field are required, so a kernel whose
              // structure is shorter or longer than the header's still serves.
              if (inner != TASKSTATS_TYPE_STATS ||
                  stats_length < offsetof(taskstats, cpu_run_virtual_total) +
                                     sizeof(uint64_t)) {
                return;
              }
              uint64_t nanoseconds = 0;
              std::memcpy(&nanoseconds,
                          stats + offsetof(taskstats, cpu_run_virtual_total),
                          sizeof nanoseconds);
              seconds = nanoseconds / 1e9;
            });
      });
  return seconds;
}

}  // namespace mozaru::bench
