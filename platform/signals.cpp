#include "platform/signals.h"

#include <glib-unix.h>
#include <unistd.h>

#include <csignal>
#include <utility>

namespace mozaru::platform {
namespace {

gboolean DispatchTerminationSignal(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_CONTINUE;
}

void EndAtOnce(int /*signal*/) { _exit(0); }

void SetTerminationAction(void (*action)(int)) {
  struct sigaction handling = {};
  handling.sa_handler = action;
  sigemptyset(&handling.sa_mask);
  sigaction(SIGTERM, &handling, nullptr);
  sigaction(SIGINT, &handling, nullptr);
}

}  // namespace

void OnTerminationSignal(std::function<void()> on_signal) {
  // Lives as long as the program: the sources below point at it.
  // GLib's own handlers replace whatever was there in one step each, so a
  // signal is never left without one.
  auto* handler = new std::function<void()>(std::move(on_signal));
  g_unix_signal_add(SIGTERM, DispatchTerminationSignal, handler);
  g_unix_signal_add(SIGINT, DispatchTerminationSignal, handler);
}

void EndAtOnceOnTerminationSignal() { SetTerminationAction(EndAtOnce); }

void DefaultTerminationSignals() { SetTerminationAction(SIG_DFL); }

}  // namespace mozaru::platform
