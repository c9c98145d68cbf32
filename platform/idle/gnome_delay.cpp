#include <glib.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <string>
#include <string_view>

#include "platform/idle/gnome_idle.h"

namespace mozaru::platform::idle {
namespace {

// gsettings answers at once; a child that takes longer, or says more than a
// number, is not the gsettings meant and is ended.
constexpr int kAnswerMs = 1000;
constexpr size_t kMostBytes = 64;

// gsettings prints a uint32 as "uint32 300"; nullopt for anything else.
std::optional<uint32_t> GsettingsUint(std::string_view text) {
  constexpr std::string_view kType = "uint32 ";
  if (!text.starts_with(kType)) return std::nullopt;
  text.remove_prefix(kType.size());
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
    text.remove_suffix(1);
  }
  uint32_t value = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

// The child's output until it closes it, within the time and the cap;
// nullopt when it overran either.
std::optional<std::string> ReadAnswer(int fd) {
  std::string text;
  const int64_t deadline = g_get_monotonic_time() / 1000 + kAnswerMs;
  for (;;) {
    const int64_t left = deadline - g_get_monotonic_time() / 1000;
    if (left <= 0) return std::nullopt;
    pollfd readable = {fd, POLLIN, 0};
    const int ready = poll(&readable, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    char buffer[kMostBytes + 1];
    const ssize_t got = read(fd, buffer, sizeof(buffer));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return text;
    text.append(buffer, static_cast<size_t>(got));
    if (text.size() > kMostBytes) return std::nullopt;
  }
}

}  // namespace

std::optional<uint32_t> GnomeIdleDelay() {
  // GLib's gsettings program reads it, not GSettings in this process: the
  // settings backend (dconf's module, its worker thread and its watch on
  // the bus) would stay in the launcher for the whole session and take it
  // over its memory budget. gsettings comes with GNOME's shell.
  const char* argv[] = {"gsettings", "get", "org.gnome.desktop.session",
                        "idle-delay", nullptr};
  GPid pid = 0;
  int out = -1;
  if (!g_spawn_async_with_pipes(
          nullptr, const_cast<char**>(argv), nullptr,
          static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH |
                                   G_SPAWN_STDERR_TO_DEV_NULL |
                                   G_SPAWN_DO_NOT_REAP_CHILD),
          nullptr, nullptr, &pid, nullptr, &out, nullptr, nullptr)) {
    return std::nullopt;
  }
  std::optional<std::string> text = ReadAnswer(out);
  close(out);
  // A child that overran is ended; one that answered has ended or is about
  // to, and is waited for.
  int status = 0;
  for (int tries = 0; text && tries < 100; ++tries) {
    if (waitpid(pid, &status, WNOHANG) == pid) break;
    if (tries == 99) {
      text.reset();
    } else {
      g_usleep(10000);
    }
  }
  if (!text) {
    kill(pid, SIGKILL);
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  g_spawn_close_pid(pid);
  // A schema or key that is not installed makes it fail.
  if (!text || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return std::nullopt;
  }
  return GsettingsUint(*text);
}

}  // namespace mozaru::platform::idle
