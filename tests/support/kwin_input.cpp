// kwin_input: real input for a headless KWin through its fake-input
// protocol (org_kde_kwin_fake_input, open to every client while the bed
// turns KWin's permission checks off). It binds the interface, says
// "ready", and then does what each line it reads asks, with the same
// commands as gnome_input:
//
//   N move DX DY        moves the pointer by (DX, DY)       answers "N ok"
//   N key CODE...       presses the keys (evdev codes) in order and lets
//                       them go in the reverse order      answers "N ok"
//   N click             presses and lets go the left button answers "N ok"
//   N moveto X Y        puts the pointer at (X, Y)          answers "N ok"
//   N press CODE...     presses keys, and holds them        answers "N ok"
//   N release CODE...   lets them go                        answers "N ok"
//
// "ok" comes once KWin has read the requests (a round trip). The fake
// devices live as long as this connection: the headless seat has no
// pointer or keyboard before, so one helper stays connected for a test.
#include <wayland-client.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "fake-input-client-protocol.h"

namespace {

constexpr unsigned kLeftButton = 0x110;  // BTN_LEFT
constexpr unsigned kPressed = 1;
constexpr unsigned kReleased = 0;

org_kde_kwin_fake_input* input = nullptr;

void Global(void*, wl_registry* registry, uint32_t name, const char* interface,
            uint32_t version) {
  if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 &&
      version >= 4) {
    input = static_cast<org_kde_kwin_fake_input*>(wl_registry_bind(
        registry, name, &org_kde_kwin_fake_input_interface, 4));
  }
}

void GlobalRemove(void*, wl_registry*, uint32_t) {}

constexpr wl_registry_listener kRegistryListener = {Global, GlobalRemove};

bool Do(std::istringstream& words) {
  std::string verb;
  words >> verb;
  if (verb == "move") {
    double dx = 0, dy = 0;
    words >> dx >> dy;
    org_kde_kwin_fake_input_pointer_motion(input, wl_fixed_from_double(dx),
                                           wl_fixed_from_double(dy));
    return true;
  }
  if (verb == "key") {
    std::vector<unsigned> codes;
    for (unsigned code = 0; words >> code;) codes.push_back(code);
    for (unsigned code : codes) {
      org_kde_kwin_fake_input_keyboard_key(input, code, kPressed);
    }
    for (auto code = codes.rbegin(); code != codes.rend(); ++code) {
      org_kde_kwin_fake_input_keyboard_key(input, *code, kReleased);
    }
    return true;
  }
  if (verb == "moveto") {
    double x = 0, y = 0;
    words >> x >> y;
    org_kde_kwin_fake_input_pointer_motion_absolute(
        input, wl_fixed_from_double(x), wl_fixed_from_double(y));
    return true;
  }
  if (verb == "press" || verb == "release") {
    for (unsigned code = 0; words >> code;) {
      org_kde_kwin_fake_input_keyboard_key(
          input, code, verb == "press" ? kPressed : kReleased);
    }
    return true;
  }
  if (verb == "click") {
    org_kde_kwin_fake_input_button(input, kLeftButton, kPressed);
    org_kde_kwin_fake_input_button(input, kLeftButton, kReleased);
    return true;
  }
  std::fprintf(stderr, "kwin_input: no such command: %s\n", verb.c_str());
  return false;
}

}  // namespace

int main() {
  wl_display* display = wl_display_connect(nullptr);
  if (!display) {
    std::fprintf(stderr, "kwin_input: cannot connect to the compositor\n");
    return 1;
  }
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistryListener, nullptr);
  wl_display_roundtrip(display);
  if (!input) {
    std::fprintf(stderr, "kwin_input: the compositor offers no fake input\n");
    return 1;
  }
  org_kde_kwin_fake_input_authenticate(input, "mozaru tests",
                                       "input for end-to-end tests");
  if (wl_display_roundtrip(display) < 0) return 1;
  std::printf("ready\n");
  std::fflush(stdout);
  char line[256];
  while (std::fgets(line, sizeof line, stdin)) {
    std::istringstream words(line);
    std::string serial;
    words >> serial;
    const bool done = Do(words) && wl_display_roundtrip(display) >= 0;
    std::printf("%s %s\n", serial.c_str(), done ? "ok" : "failed");
    std::fflush(stdout);
  }
  org_kde_kwin_fake_input_destroy(input);
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  return 0;
}
