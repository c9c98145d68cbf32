/*
 * Runs a blocking function on its own thread and waits for it until a deadline; flags set under
 * one mutex decide whether caller or thread frees the shared state.
 */
#include "platform/timed_call.h"

#include <glib.h>

#include <string>

namespace mozaru::platform {
namespace {

// Shared by the caller and the thread; the last of the two frees it.
struct Call {
  ~Call() {
    g_cond_clear(&ended);
    g_mutex_clear(&mutex);
  }

  GMutex mutex;
  GCond ended;
  std::function<void*()> call;
  std::function<void(void*)> late;
  void* result = nullptr;
  bool done = false;
  bool abandoned = false;
};

gpointer Run(gpointer data) {
  auto* call = static_cast<Call*>(data);
  // Runs unlocked, so the caller can still time out while this blocks.
  void* result = call->call();
  g_mutex_lock(&call->mutex);
  const bool abandoned = call->abandoned;
  call->result = result;
  call->done = true;
  g_cond_signal(&call->ended);
  g_mutex_unlock(&call->mutex);
  // Only the local copy may be read here: unless abandoned, the caller may already have deleted
  // `call`.
  if (abandoned) {
    if (call->late) call->late(result);
    delete call;
  }
  return nullptr;
}

}  // namespace

Result<void*> CallWithin(unsigned ms, std::function<void*()> call,
                         std::function<void(void*)> late) {
  auto* shared = new Call;
  g_mutex_init(&shared->mutex);
  g_cond_init(&shared->ended);
  shared->call = std::move(call);
  shared->late = std::move(late);
  g_thread_unref(g_thread_new("timed call", Run, shared));
  // Fixed once, so spurious wakeups don't lengthen the wait; 250 ms adds 250000 microseconds.
  const gint64 deadline = g_get_monotonic_time() +
                          static_cast<gint64>(ms) * G_TIME_SPAN_MILLISECOND;
  g_mutex_lock(&shared->mutex);
  while (!shared->done) {
    if (!g_cond_wait_until(&shared->ended, &shared->mutex, deadline)) break;
  }
  // Read again after a timeout, still locked: a result that just arrived counts.
  const bool done = shared->done;
  void* result = shared->result;
  shared->abandoned = !done;
  g_mutex_unlock(&shared->mutex);
  if (!done) {
    return Error{"no answer within " + std::to_string(ms) + " ms"};
  }
  delete shared;
  return result;
}

}  // namespace mozaru::platform
