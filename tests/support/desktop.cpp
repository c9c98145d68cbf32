/*
 * Builds the folders, files and environment entries that give a test's child programs a desktop
 * under one root folder. The functions share no state and meet only in the paths: what
 * SetTextApplication() writes under share and config is found through the XDG_DATA_DIRS and
 * XDG_CONFIG_HOME that DesktopEnvironment() sets. The sanitizer helpers read this process's
 * environment anew at each call.
 */
#include "tests/support/desktop.h"

#include <algorithm>
#include <cstdlib>

#include "tests/support/files.h"

namespace mozaru::e2e {

namespace fs = std::filesystem;

std::string ChildAsanOptions() {
  const char* inherited = std::getenv("ASAN_OPTIONS");
  std::string options = inherited != nullptr ? inherited : "";
  if (!options.empty()) options += ':';
  // Options are parsed in order, so the last entry wins over an inherited one: "detect_leaks=1"
  // becomes "detect_leaks=1:fast_unwind_on_malloc=0".
  return options + "fast_unwind_on_malloc=0";
}

std::string ReadableLsanOptions(const fs::path& folder) {
  const char* inherited = std::getenv("LSAN_OPTIONS");
  if (inherited == nullptr) return "";
  std::string options = inherited;
  const std::string key = "suppressions=";
  const size_t at = options.find(key);
  if (at == std::string::npos) return options;
  const size_t start = at + key.size();
  // Without a later ':' find() gives npos, which min() cuts to the string's length: for
  // "suppressions=/a/b" start is 13 and end 17.
  const size_t end = std::min(options.find(':', start), options.size());
  const fs::path copy = folder / "lsan.supp";
  std::error_code error;
  fs::copy_file(options.substr(start, end - start), copy,
                fs::copy_options::overwrite_existing, error);
  if (error) return options;
  // copy_file() carries the source's mode over, which may shut the other user out.
  fs::permissions(copy, fs::perms(0644), error);
  if (error) return options;
  return options.replace(start, end - start, copy.string());
}

void AddSanitizerOptions(std::map<std::string, std::string>& env,
                         const std::string& lsan_options) {
  if (std::getenv("ASAN_OPTIONS") != nullptr) {
    env["ASAN_OPTIONS"] = ChildAsanOptions();
  }
  if (const char* ubsan = std::getenv("UBSAN_OPTIONS")) {
    env["UBSAN_OPTIONS"] = ubsan;
  }
  if (!lsan_options.empty()) env["LSAN_OPTIONS"] = lsan_options;
}

void MakeDesktopFolders(const fs::path& root) {
  fs::create_directories(root / "home");
  fs::create_directories(root / "share/applications");
  // Throws when root/share/mime exists already, so a root can be set up only once.
  fs::create_directory_symlink("/usr/share/mime", root / "share/mime");
}

void SetTextApplication(const fs::path& root, const std::string& name,
                        const std::string& script_body) {
  const fs::path script = root / (name + ".sh");
  test::WriteFile(script, "#!/bin/sh\n" + script_body + "\n", fs::perms(0755));
  test::WriteFile(root / "share/applications" / (name + ".desktop"),
                  "[Desktop Entry]\nType=Application\nName=" + name +
                      "\nExec=" + script.string() +
                      " %f\nMimeType=text/plain;\nNoDisplay=true\n");
  test::WriteFile(root / "config/mimeapps.list",
                  "[Default Applications]\ntext/plain=" + name + ".desktop\n");
}

std::map<std::string, std::string> DesktopEnvironment(const XServer& server,
                                                      const fs::path& root) {
  // The bus address names a socket that nothing here makes, so connecting fails instead of GLib
  // finding or launching a bus.
  return {
      {"DISPLAY", server.display()},
      {"GDK_BACKEND", "x11"},
      {"HOME", (root / "home").string()},
      {"XDG_DATA_HOME", (root / "data").string()},
      {"XDG_CONFIG_HOME", (root / "config").string()},
      {"XDG_DATA_DIRS", (root / "share").string()},
      {"XDG_CACHE_HOME", (root / "cache").string()},
      {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (root / "no-bus").string()},
      {"NO_AT_BRIDGE", "1"},
      {"GSETTINGS_BACKEND", "memory"},
      {"GIO_USE_VFS", "local"},
      {"ASAN_OPTIONS", ChildAsanOptions()},
  };
}

}  // namespace mozaru::e2e
