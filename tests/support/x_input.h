// Real pointer and keyboard input through XTest for end-to-end tests.
#ifndef MOZARU_TESTS_SUPPORT_X_INPUT_H_
#define MOZARU_TESTS_SUPPORT_X_INPUT_H_

#include <string>

#include "tests/support/x_server.h"

namespace mozaru::e2e {

// Real input through XTest, in root coordinates; each call returns after
// the server has processed the events.
void MoveMouse(XServer& server, int x, int y);
// Moves, presses and releases.
void Click(XServer& server, int x, int y, int button = 1);
// Button 4 (up) or 5 (down) at (x, y).
void Wheel(XServer& server, int x, int y, bool up);
// A keysym name as XStringToKeysym knows it ("a", "A", "Return", "Escape",
// "space", "5", "F1"), optionally with modifiers joined by '+': "ctrl+q",
// "shift+Tab", "alt+F4". Shift is added when the keysym sits on the shifted
// level of its key. Throws for a name that no key of the server produces.
void PressKey(XServer& server, const std::string& keys);

}  // namespace mozaru::e2e

#endif  // MOZARU_TESTS_SUPPORT_X_INPUT_H_
