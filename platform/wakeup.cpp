#include "platform/wakeup.h"

#include <glib-unix.h>
#include <glib.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "platform/guarded.h"

namespace mozaru::platform {

Result<std::unique_ptr<Wakeup>> Wakeup::Create(std::function<void()> on_woken) {
  // A counter that each read takes one off: one run for each wake.
  FileDescriptor fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK | EFD_SEMAPHORE));
  if (!fd.valid()) {
    const int code = errno;
    return Error{
        std::string("cannot make an event counter: ") + std::strerror(code),
        code};
  }
  return std::unique_ptr<Wakeup>(
      new Wakeup(std::move(on_woken), std::move(fd)));
}

Wakeup::Wakeup(std::function<void()> on_woken, FileDescriptor fd)
    : on_woken_(std::move(on_woken)), fd_(std::move(fd)) {
  source_ = g_unix_fd_add_full(G_PRIORITY_DEFAULT, fd_.get(), G_IO_IN,
                               &Wakeup::OnReadable, this, nullptr);
}

Wakeup::~Wakeup() { g_source_remove(source_); }

void Wakeup::Wake() {
  const uint64_t one = 1;
  // Only a counter at its limit refuses more, and it is never near it.
  [[maybe_unused]] const ssize_t written = ::write(fd_.get(), &one, sizeof one);
}

int Wakeup::OnReadable(int fd, GIOCondition /*condition*/, void* self) {
  uint64_t count = 0;
  if (::read(fd, &count, sizeof count) == sizeof count) {
    Guarded([self] { static_cast<Wakeup*>(self)->on_woken_(); });
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace mozaru::platform
