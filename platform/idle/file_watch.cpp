/*
 * Watches a folder through inotify for changes to one file name, and reads small files. GLib calls
 * Readable() when events wait; OnEvents() drains them, has WatchFolder() renew the folder's watch
 * if it was lost or the folder has just appeared, and then calls on_change_ once for the whole
 * batch. Because the folder is watched and not the file, the watch survives a rename over the
 * file.
 */
#include "platform/idle/file_watch.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/guarded.h"

namespace mozaru::platform::idle {
namespace {

// Writes in place, the settings dialog's rename over the file, and the
// file's removal.
constexpr uint32_t kFileEvents =
    IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_MOVED_FROM;
constexpr uint32_t kFolderGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED;

}  // namespace

FileWatch::FileWatch(std::string folder, std::string name,
                     std::function<void()> on_change)
    : folder_(std::move(folder)),
      name_(std::move(name)),
      on_change_(std::move(on_change)),
      fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
  if (fd_ < 0) return;
  WatchFolder();
  source_ = g_unix_fd_add(fd_, G_IO_IN,
                          reinterpret_cast<GUnixFDSourceFunc>(Readable), this);
}

FileWatch::~FileWatch() {
  // The source goes before the descriptor, so that GLib never polls one that is closed or reused.
  if (source_ != 0) g_source_remove(source_);
  if (fd_ >= 0) close(fd_);
}

void FileWatch::WatchFolder() {
  folder_watch_ =
      inotify_add_watch(fd_, folder_.c_str(), kFileEvents | IN_ONLYDIR);
  if (folder_watch_ >= 0 || parent_watch_ >= 0) return;
  // The package's data folder is made when the settings are first saved.
  std::string parent = folder_.substr(0, folder_.size() - 1);
  // With the last '/' already cut, this keeps what precedes the folder's own name: "/x/data/"
  // becomes "/x/data" and then "/x/".
  parent = parent.substr(0, parent.rfind('/') + 1);
  if (parent.empty()) return;
  parent_watch_ = inotify_add_watch(fd_, parent.c_str(),
                                    IN_CREATE | IN_MOVED_TO | IN_ONLYDIR);
}

int FileWatch::Readable(int, unsigned, void* self) {
  Guarded([&] { static_cast<FileWatch*>(self)->OnEvents(); });
  return G_SOURCE_CONTINUE;
}

void FileWatch::OnEvents() {
  alignas(inotify_event) char buffer[4096];
  bool changed = false;
  bool rewatch = false;
  for (;;) {
    const ssize_t got = read(fd_, buffer, sizeof(buffer));
    if (got <= 0) break;
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      // Records vary in length: `len` counts the name with its zero padding, and is 0 for an event
      // on the folder itself. Reading the name as a C string drops the padding.
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      const std::string name = event->len ? event->name : "";
      if (event->wd == folder_watch_) {
        if (event->mask & kFolderGone) {
          folder_watch_ = -1;
          rewatch = changed = true;
        } else if (name == name_) {
          changed = true;
        }
      } else if (event->wd == parent_watch_ &&
                 folder_.ends_with('/' + name + '/')) {
        // Counts as a change too, since the file may have been written in the new folder before a
        // watch on it existed.
        rewatch = changed = true;
      }
    }
  }
  if (rewatch && folder_watch_ < 0) {
    WatchFolder();
  }
  if (changed) on_change_();
}

Result<std::string> ReadSmallFile(const std::string& path) {
  constexpr size_t kMostBytes = 1 << 20;
  // O_NONBLOCK keeps the open from waiting for a writer if the path is a FIFO.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return Error{path + ": " + std::strerror(errno), errno};
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof(buffer));
    if (got < 0 && errno == EINTR) continue;
    // Of a 2 MB file, 256 full reads of 4096 bytes make 1 << 20; the next read is dropped and the
    // cut text returned without an error.
    if (got <= 0 || text.size() >= kMostBytes) break;
    text.append(buffer, static_cast<size_t>(got));
  }
  close(fd);
  return text;
}

}  // namespace mozaru::platform::idle
