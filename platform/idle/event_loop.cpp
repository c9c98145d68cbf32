/*
 * Wraps GLib's default main loop, with one-shot timers and child processes as its sources. Their C
 * callbacks run through Guarded(), so that no exception crosses GLib's frames. Quit() stores the
 * exit code before it stops the loop, and RunLoop() returns that code once the loop has ended.
 */
#include "platform/idle/event_loop.h"

#include <glib-unix.h>
#include <glib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/guarded.h"

namespace mozaru::platform::idle {
namespace {

GMainLoop* TheLoop() {
  static GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  return loop;
}

int exit_code = 0;

struct ChildWatch {
  std::function<void(ChildEnd)> on_end;
};

void ChildEnded(GPid pid, gint status, gpointer data) {
  Guarded([&] {
    // Takes back the ChildWatch that StartChild() gave to GLib, so it is freed here even when
    // on_end throws.
    std::unique_ptr<ChildWatch> watch(static_cast<ChildWatch*>(data));
    g_spawn_close_pid(pid);
    ChildEnd end;
    if (WIFSIGNALED(status)) {
      end.signal = WTERMSIG(status);
    } else if (WIFEXITED(status)) {
      end.exit_code = WEXITSTATUS(status);
    }
    watch->on_end(end);
  });
}

}  // namespace

int RunLoop() {
  g_main_loop_run(TheLoop());
  return exit_code;
}

void Quit(int code) {
  exit_code = code;
  g_main_loop_quit(TheLoop());
}

Timer::~Timer() { Stop(); }

void Timer::Start(uint32_t ms, std::function<void()> handler) {
  Stop();
  handler_ = std::move(handler);
  source_ = g_timeout_add(ms, Fire, this);
}

void Timer::Stop() {
  if (source_ != 0) g_source_remove(source_);
  source_ = 0;
}

int Timer::Fire(void* self) {
  Guarded([&] {
    Timer* timer = static_cast<Timer*>(self);
    // Cleared before the handler runs: the source goes away when Fire() returns, and an id kept
    // here would make a later Stop() remove a source that no longer exists.
    timer->source_ = 0;
    // The handler may start the timer again; it runs from a copy so that
    // Start() may replace it meanwhile.
    std::function<void()> handler = timer->handler_;
    handler();
  });
  return G_SOURCE_REMOVE;
}

int64_t MonotonicMs() { return g_get_monotonic_time() / 1000; }

std::string LauncherFolder() {
  std::string path(4096, '\0');
  const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
  // readlink() cuts a long path off without an error, so a result that fills the buffer counts as
  // a failure.
  if (length <= 0 || static_cast<size_t>(length) == path.size()) return "./";
  path.resize(static_cast<size_t>(length));
  return path.substr(0, path.rfind('/') + 1);
}

Result<pid_t> StartChild(const std::vector<std::string>& argv,
                         std::function<void(ChildEnd)> on_end) {
  std::vector<char*> words;
  for (const std::string& word : argv) {
    words.push_back(const_cast<char*>(word.c_str()));
  }
  words.push_back(nullptr);
  GPid pid = 0;
  GError* error = nullptr;
  if (!g_spawn_async(nullptr, words.data(), nullptr, G_SPAWN_DO_NOT_REAP_CHILD,
                     nullptr, nullptr, &pid, &error)) {
    Error failure{error->message, error->domain == G_SPAWN_ERROR &&
                                          error->code == G_SPAWN_ERROR_NOENT
                                      ? ENOENT
                                      : 0};
    g_error_free(error);
    return failure;
  }
  // G_SPAWN_DO_NOT_REAP_CHILD above leaves the child's status for this watch to collect; GLib
  // requires the flag for that.
  g_child_watch_add(pid, ChildEnded, new ChildWatch{std::move(on_end)});
  return pid;
}

}  // namespace mozaru::platform::idle
