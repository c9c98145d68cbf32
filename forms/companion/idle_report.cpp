/*
 * Reports whether the idle launcher will start the saver, and after what wait. ReportIdleLauncher
 * looks for the autostart entry that counts, reads and parses it, and lets WhyOff name the first
 * thing that stands in the way. The folders, GNOME's delay and the test for the program are handed
 * in, so the report can be made for other places than those of the running session.
 */
#include "forms/companion/idle_report.h"

#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "forms/autostart.h"
#include "forms/companion/check.h"
#include "forms/idle_note_text.h"
#include "model/idle_autostart.h"
#include "model/idle_note.h"
#include "platform/config_file.h"
#include "platform/folders.h"

namespace mozaru::tool {
namespace {

std::string EntryIn(const std::string& folder) {
  return folder + "/" + std::string(kIdleAutostartName);
}

bool Exists(const std::string& path) {
  // A failed read counts as existing: such an entry still holds its place, and the report then
  // calls it unknown instead of passing on to the next folder.
  const Result<platform::ConfigFile> file = platform::ReadConfigFile(path);
  return !file || file->found != platform::Found::kNothing;
}

// The entry the session takes, and the system's entry it replaces, if any.
struct InForce {
  std::string path;
  // Set when the entry lies in the user's own folder; only then can `replaces` hold a path.
  bool users = false;
  std::optional<std::string> replaces;
};

std::optional<InForce> FindEntry(const AutostartPlaces& places) {
  std::optional<std::string> system;
  // The folders are in order of precedence, so the first with an entry ends the search.
  for (const std::string& folder : places.system_folders) {
    if (Exists(EntryIn(folder))) {
      system = EntryIn(folder);
      break;
    }
  }
  if (places.user_folder && Exists(EntryIn(*places.user_folder))) {
    return InForce{EntryIn(*places.user_folder), true, system};
  }
  if (system) return InForce{*system, false, std::nullopt};
  return std::nullopt;
}

std::string Whose(const InForce& entry) {
  if (!entry.users) return " (the system's, for every user)";
  if (!entry.replaces) return " (the user's)";
  return " (the user's; it replaces " + Printable(*entry.replaces) + ")";
}

// Why the launcher starts no saver by itself, or "" when it does.
std::string WhyOff(const IdleAutostart& entry, const SettingsValues& settings,
                   bool program_is_there) {
  // The first reason that holds is the one given, so the order matters: first what keeps the
  // launcher from being started, then what makes it stop, and last the setting that counts only
  // while it runs.
  if (entry.hidden) {
    return "its autostart entry has Hidden=true, so the session does not "
           "start it";
  }
  if (entry.gnome_disabled) {
    return "its autostart entry has X-GNOME-Autostart-enabled=false, so the "
           "session does not start it";
  }
  if (entry.refused) {
    return "it refuses the command line in its autostart entry and stops at "
           "once";
  }
  if (!program_is_there) {
    return "its autostart entry runs " + Printable(entry.program) +
           ", which is not there";
  }
  if (!settings.idle_start) {
    return "Data.ini's [Idle] Start is 0: it runs, but starts no saver";
  }
  return "";
}

}  // namespace

AutostartPlaces AutostartPlacesFromEnvironment() {
  return {setup::AutostartFolderFromEnvironment(),
          setup::SystemAutostartFolders(std::getenv("XDG_CONFIG_DIRS"))};
}

bool ProgramIsThere(const std::string& program) {
  // A name with a slash is a path and is tested as it stands; a bare name is looked up on the
  // search path.
  if (program.find('/') != std::string::npos) {
    return access(program.c_str(), X_OK) == 0;
  }
  return setup::IsOnPath(program);
}

void ReportIdleLauncher(
    const AutostartPlaces& places, const SettingsValues& settings,
    std::optional<uint32_t> gnome_blank_delay_s, std::ostream& out,
    const std::function<bool(const std::string&)>& program_is_there) {
  const std::optional<InForce> found = FindEntry(places);
  if (!found) {
    out << "idle launcher: off: no autostart entry starts it (none at ";
    if (places.user_folder) out << Printable(EntryIn(*places.user_folder));
    for (const std::string& folder : places.system_folders) {
      // `folder` refers to the element itself, so its address tells whether it is the first. Only
      // a first system folder with no user folder before it goes without a comma.
      out << (places.user_folder || &folder != &places.system_folders.front()
                  ? ", "
                  : "")
          << Printable(EntryIn(folder));
    }
    out << ")\n";
    return;
  }
  const Result<platform::ConfigFile> file =
      platform::ReadConfigFile(found->path);
  // Exists lets through whatever is not plainly absent, so something other than a regular file can
  // get this far.
  if (!file || file->found != platform::Found::kFile) {
    out << "idle launcher: unknown: " << Printable(found->path)
        << " is not a regular file that can be read\n";
    return;
  }
  const std::optional<IdleAutostart> entry =
      setup::ReadIdleAutostartText(file->bytes);
  if (!entry) {
    out << "idle launcher: off: " << Printable(found->path) << Whose(*found)
        << " does not run mozaru-idle\n";
    return;
  }
  const std::string off =
      WhyOff(*entry, settings, program_is_there(entry->program));
  out << "idle launcher: " << (off.empty() ? "on" : "off: " + off) << "\n";
  out << "  autostart entry: " << Printable(found->path) << Whose(*found)
      << "\n";
  out << "  runs: " << Printable(entry->program) << "\n";
  // With its command line refused the launcher stops at once, so there is no wait to report.
  if (entry->refused) return;
  // The entry's own --wait wins: with 300 there and 600 in Data.ini, the wait is 300 seconds.
  const int wait_s = entry->wait_seconds.value_or(settings.idle_wait_s);
  out << "  wait: " << InEnglish(FormatDuration(static_cast<uint32_t>(wait_s)));
  if (entry->wait_seconds) {
    out << " (the entry's --wait; Data.ini's [Idle] Wait of "
        << InEnglish(
               FormatDuration(static_cast<uint32_t>(settings.idle_wait_s)))
        << " is not used)\n";
  } else {
    out << " (Data.ini's [Idle] Wait)\n";
  }
  // Without a delay from GNOME there is nothing to compare the wait with, and the note is left
  // out.
  if (gnome_blank_delay_s) {
    out << "  "
        << InEnglish(IdleNote({.gnome_blank_delay_s = gnome_blank_delay_s},
                              wait_s, true))
        << "\n";
  }
}

}  // namespace mozaru::tool
