#pragma once

#include <functional>

// The process's termination signals, which is how screen-saver hosts stop a
// saver: on the GLib main loop, or at once while nothing is shown yet.
namespace mozaru::platform {

// Calls `on_signal` on the main loop when SIGTERM or SIGINT arrives. A
// signal that comes before the loop runs waits for it.
void OnTerminationSignal(std::function<void()> on_signal);

// Until OnTerminationSignal takes over (or DefaultTerminationSignals), SIGTERM
// and SIGINT end the program on the spot with exit code 0. For the start of
// a program that has shown and changed nothing yet: there is nothing to undo
// then, and a host that stops it must not wait for it to finish loading.
void EndAtOnceOnTerminationSignal();

// SIGTERM and SIGINT take their default action again.
void DefaultTerminationSignals();

}  // namespace mozaru::platform
