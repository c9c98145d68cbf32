// A desktop of a test's own for the programs it starts: HOME and the XDG
// folders inside a folder the test owns, no session or accessibility bus,
// and a default application for text files that only notes what it gets.
#ifndef MOZARU_TESTS_SUPPORT_DESKTOP_H_
#define MOZARU_TESTS_SUPPORT_DESKTOP_H_

#include <filesystem>
#include <map>
#include <string>

#include "tests/support/x_server.h"

namespace mozaru::e2e {

// ASAN_OPTIONS for a child. GLib and GTK are built without frame pointers:
// only the slow unwinder sees through them to the library constructors
// that tests/lsan.supp names. A build without sanitizers ignores it.
std::string ChildAsanOptions();

// LSAN_OPTIONS for a child that runs as another user: the suppressions file
// they name is copied into folder, where that user can read it. Empty when
// this process has none; unchanged when the copy fails.
std::string ReadableLsanOptions(const std::filesystem::path& folder);

// Gives a child the sanitizers' options of this process: ASAN_OPTIONS as
// ChildAsanOptions() makes them, UBSAN_OPTIONS as they are, and
// lsan_options where it is not empty.
void AddSanitizerOptions(std::map<std::string, std::string>& env,
                         const std::string& lsan_options);

// Makes root/home and root/share (with the machine's MIME database, so that
// a .txt file is text/plain). The data folder is root/data.
void MakeDesktopFolders(const std::filesystem::path& root);

// Makes text/plain open with a script named name under root, which runs
// script_body with the file as "$1". Only the private share folder is
// searched, so no real application of this machine starts.
void SetTextApplication(const std::filesystem::path& root,
                        const std::string& name,
                        const std::string& script_body);

// The environment of a program on server inside the desktop at root: its
// own HOME and XDG folders, no session bus (nothing may be started on the
// program's behalf that the test would not end), no accessibility bus,
// settings in memory, local files only.
std::map<std::string, std::string> DesktopEnvironment(
    const XServer& server, const std::filesystem::path& root);

}  // namespace mozaru::e2e

#endif  // MOZARU_TESTS_SUPPORT_DESKTOP_H_
