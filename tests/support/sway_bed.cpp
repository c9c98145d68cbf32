/*
 * Drives a headless sway through command-line tools: swaymsg for the pointer, wtype for keys, grim
 * for pictures. The input methods turn exit codes into a bool, so true means that the tool
 * succeeded, not that a client has reacted. Grab pastes the outputs' pictures into one canvas in
 * layout coordinates.
 */
#include "tests/support/sway_bed.h"

#include <unistd.h>

#include <algorithm>

namespace mozaru::e2e {

bool SwayBed::Available() {
  for (const char* program :
       {"/usr/bin/sway", "/usr/bin/swaymsg", "/usr/bin/grim",
        "/usr/bin/Xwayland", "/usr/bin/wtype"}) {
    if (access(program, X_OK) != 0) return false;
  }
  return true;
}

// Needs sway_ declared before keyboard_: members start in that order, and AddKeyboard needs a
// running sway.
SwayBed::SwayBed() : keyboard_(sway_.AddKeyboard()) {}

SwayBed::~SwayBed() { keyboard_.reset(); }

bool SwayBed::Keys(const std::vector<int>& codes) {
  // wtype names keys by their keysyms and holds modifiers with -M.
  std::vector<std::string> argv = {"/usr/bin/wtype"};
  // Each pair goes to the front, so modifiers are released in reverse: Alt, Meta, Tab becomes -M
  // alt -M logo -k Tab -m logo -m alt.
  std::vector<std::string> release;
  for (int code : codes) {
    switch (code) {
      case keys::kLeftAlt:
        argv.insert(argv.end(), {"-M", "alt"});
        release.insert(release.begin(), {"-m", "alt"});
        break;
      case keys::kLeftMeta:
        argv.insert(argv.end(), {"-M", "logo"});
        release.insert(release.begin(), {"-m", "logo"});
        break;
      case keys::kTab:
        argv.insert(argv.end(), {"-k", "Tab"});
        break;
      case keys::kA:
        argv.insert(argv.end(), {"-k", "a"});
        break;
      default:
        // Nothing has run yet, so an unknown code presses no key at all.
        return false;
    }
  }
  argv.insert(argv.end(), release.begin(), release.end());
  return sway_.RunToEnd(argv, sway_.WaylandClient()) == 0;
}

bool SwayBed::Move(int dx, int dy) {
  // The "--" keeps a negative dx from being read as an option.
  return sway_.Swaymsg({"--", "seat", "-", "cursor", "move", std::to_string(dx),
                        std::to_string(dy)}) == 0;
}

bool SwayBed::Click() {
  return sway_.Swaymsg({"seat", "-", "cursor", "press", "button1"}) == 0 &&
         sway_.Swaymsg({"seat", "-", "cursor", "release", "button1"}) == 0;
}

std::optional<Screenshot> SwayBed::Grab() {
  int width = 0, height = 0;
  for (const Output& output : Outputs()) {
    width = std::max(width, output.x + output.width);
    height = std::max(height, output.y + output.height);
  }
  // The two outputs give 2304 x 768; the 48 rows below the first one stay black.
  std::vector<Rgb> pixels(static_cast<size_t>(width) * height, Rgb{0, 0, 0});
  for (const Output& output : Outputs()) {
    const std::optional<Screenshot> shot = sway_.Grab(output.name);
    if (!shot) return std::nullopt;
    for (int y = 0; y < std::min(shot->height(), output.height); ++y) {
      for (int x = 0; x < std::min(shot->width(), output.width); ++x) {
        pixels[static_cast<size_t>(output.y + y) * width + output.x + x] =
            shot->At(x, y);
      }
    }
  }
  return Screenshot(width, height, std::move(pixels));
}

}  // namespace mozaru::e2e
