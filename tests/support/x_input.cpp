/*
 * Turns test actions into XTest events on the harness's own connection, with a round trip after
 * each event so that it has taken effect before the next. Wheel is a click on button 4 or 5, and a
 * click is a move, a press and a release. PressKey splits its text at '+', resolves each part to a
 * keycode through the server's keyboard map, and only then sends events.
 */
#include "tests/support/x_input.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include "tests/support/internal.h"

namespace mozaru::e2e {
namespace {

// Writes needs_shift only when a key is found, so callers set it to false beforehand. Returns 0,
// which is no valid keycode, when neither of the first two levels of any key holds the keysym.
KeyCode KeycodeFor(::Display* display, KeySym keysym, bool* needs_shift) {
  int min_code;
  int max_code;
  XDisplayKeycodes(display, &min_code, &max_code);
  int per_code = 0;
  KeySym* map = XGetKeyboardMapping(display, static_cast<KeyCode>(min_code),
                                    max_code - min_code + 1, &per_code);
  if (map == nullptr) return 0;
  KeyCode found = 0;
  // The unshifted level first, so "a" never comes out as Shift+something.
  for (int level = 0; level < std::min(per_code, 2) && found == 0; ++level) {
    for (int code = min_code; code <= max_code; ++code) {
      // The map is one flat array with per_code entries for each keycode. With min_code 8 and
      // per_code 7, the shifted level of code 38 is at (38 - 8) * 7 + 1 = 211.
      if (map[(code - min_code) * per_code + level] == keysym) {
        found = static_cast<KeyCode>(code);
        *needs_shift = level == 1;
        break;
      }
    }
  }
  XFree(map);
  return found;
}

KeyCode ModifierKeycode(::Display* display, const std::string& name) {
  static const std::map<std::string, std::string> kAliases = {
      {"ctrl", "Control_L"}, {"control", "Control_L"}, {"shift", "Shift_L"},
      {"alt", "Alt_L"},      {"super", "Super_L"},     {"meta", "Meta_L"}};
  std::string lower = name;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  const auto alias = kAliases.find(lower);
  // Aliases match in any letter case, but another name goes on unchanged, because keysym names are
  // case-sensitive: "Control_R" works and "control_r" does not.
  const std::string keysym_name =
      alias != kAliases.end() ? alias->second : name;
  const KeySym keysym = XStringToKeysym(keysym_name.c_str());
  bool shift = false;
  const KeyCode code =
      keysym == NoSymbol ? 0 : KeycodeFor(display, keysym, &shift);
  if (code == 0) Fail("PressKey: no key for modifier '" + name + "'");
  return code;
}

void FakeKey(::Display* display, KeyCode code, bool press) {
  XTestFakeKeyEvent(display, code, press ? True : False, CurrentTime);
  XSync(display, False);
}

void FakeButton(::Display* display, unsigned int button, bool press) {
  XTestFakeButtonEvent(display, button, press ? True : False, CurrentTime);
  XSync(display, False);
}

}  // namespace

void MoveMouse(XServer& server, int x, int y) {
  ::Display* display = server.connection();
  XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime);
  XSync(display, False);
}

void Click(XServer& server, int x, int y, int button) {
  MoveMouse(server, x, y);
  FakeButton(server.connection(), static_cast<unsigned int>(button), true);
  FakeButton(server.connection(), static_cast<unsigned int>(button), false);
}

void Wheel(XServer& server, int x, int y, bool up) {
  Click(server, x, y, up ? 4 : 5);
}

void PressKey(XServer& server, const std::string& keys) {
  ::Display* display = server.connection();
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t plus = keys.find('+', start);
    // For the last part plus is npos, and substr cuts the oversized length at the end of the text.
    // "ctrl+q" gives "ctrl" from 0 to 4, then "q" from 5.
    parts.push_back(keys.substr(start, plus - start));
    if (parts.back().empty()) {
      Fail("PressKey: malformed '" + keys + "' (the + key is named plus)");
    }
    if (plus == std::string::npos) break;
    start = plus + 1;
  }

  // Every key is looked up before any is pressed, so a bad name never
  // leaves a modifier held down.
  std::vector<KeyCode> held;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    held.push_back(ModifierKeycode(display, parts[i]));
  }
  const std::string& name = parts.back();
  const KeySym keysym = XStringToKeysym(name.c_str());
  if (keysym == NoSymbol) Fail("PressKey: unknown keysym name '" + name + "'");
  bool shift = false;
  const KeyCode code = KeycodeFor(display, keysym, &shift);
  if (code == 0) {
    Fail("PressKey: no key of this server produces '" + name + "'");
  }
  if (shift) held.push_back(ModifierKeycode(display, "shift"));

  for (KeyCode modifier : held) FakeKey(display, modifier, true);
  FakeKey(display, code, true);
  FakeKey(display, code, false);
  // Released in reverse order, after the key itself: "ctrl+A" presses Control, Shift and the A
  // key, then lets go of A, Shift and Control.
  for (auto it = held.rbegin(); it != held.rend(); ++it) {
    FakeKey(display, *it, false);
  }
}

}  // namespace mozaru::e2e
