/*
 * Builds the desktop entry that offers the saver as a MATE theme, and recognises such an entry
 * again by the program its Exec line runs.
 */
#include "model/mate_theme.h"

namespace mozaru {

std::string MateThemeEntry() {
  const std::string program(kMateSaverPath);
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name[ja]=もざるセーバー\n"
         "Name=Mozaru Saver\n"
         "Comment[ja]=四字熟語の漢字スライドパズル\n"
         "Comment=Kanji sliding puzzle of four-character idioms\n"
         "Exec=" +
         program +
         " --root\n"
         "TryExec=" +
         program +
         "\n"
         "Icon=mozaru-saver\n"
         "StartupNotify=false\n"
         "Terminal=false\n"
         "Categories=Screensaver;\n"
         "OnlyShowIn=MATE;\n";
}

bool IsMateThemeEntry(std::string_view text) {
  if (!text.starts_with("[Desktop Entry]")) return false;
  constexpr std::string_view kProgram = "/mozaru-xscreensaver";
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    if (line.starts_with("Exec=")) {
      line.remove_prefix(5);
      // Without arguments find() gives npos, and substr() then keeps the whole line.
      line = line.substr(0, line.find(' '));
      // The slash that begins kProgram makes the whole file name count:
      // "/usr/bin/my-mozaru-xscreensaver" does not match.
      if (line.ends_with(kProgram)) return true;
    }
    at = end + 1;
  }
  return false;
}

}  // namespace mozaru
