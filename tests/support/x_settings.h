// A session's XSETTINGS for tests: the property's bytes, and a client that
// owns the settings selection with them, as a settings manager does.
#ifndef MOZARU_TESTS_SUPPORT_X_SETTINGS_H_
#define MOZARU_TESTS_SUPPORT_X_SETTINGS_H_

#include <cstdint>
#include <string>

#include "tests/support/x_server.h"

// Xlib last: its macros would hide names in the headers above.
#include <X11/Xlib.h>

namespace mozaru::e2e {

// An _XSETTINGS_SETTINGS property in either byte order.
class XSettings {
 public:
  explicit XSettings(bool msb_first) : msb_first_(msb_first) {
    bytes_ = {static_cast<char>(msb_first ? MSBFirst : LSBFirst), 0, 0, 0};
    Card32(7);  // the serial
    Card32(0);  // the count, set below
  }
  XSettings& Integer(const std::string& name, int32_t value) {
    Head(0, name);
    Card32(static_cast<uint32_t>(value));
    return *this;
  }
  XSettings& String(const std::string& name, const std::string& value) {
    Head(1, name);
    Card32(static_cast<uint32_t>(value.size()));
    Padded(value);
    return *this;
  }
  XSettings& Colour(const std::string& name) {
    Head(2, name);
    Card32(0);
    Card32(0);
    return *this;
  }
  std::string bytes() const {
    std::string whole = bytes_;
    XSettings count(msb_first_);
    count.bytes_.clear();
    count.Card32(count_);
    whole.replace(8, 4, count.bytes_);
    return whole;
  }

 private:
  void Card32(uint32_t value) {
    for (int i = 0; i < 4; ++i) {
      const int shift = msb_first_ ? 24 - 8 * i : 8 * i;
      bytes_.push_back(static_cast<char>((value >> shift) & 0xff));
    }
  }
  void Head(char type, const std::string& name) {
    ++count_;
    bytes_.push_back(type);
    bytes_.push_back(0);
    const auto length = static_cast<uint16_t>(name.size());
    bytes_.push_back(static_cast<char>(msb_first_ ? length >> 8 : length));
    bytes_.push_back(static_cast<char>(msb_first_ ? length : length >> 8));
    Padded(name);
    Card32(3);  // the serial of its last change
  }
  void Padded(const std::string& text) {
    bytes_ += text;
    while (bytes_.size() % 4 != 0) bytes_.push_back(0);
  }

  bool msb_first_;
  uint32_t count_ = 0;
  std::string bytes_;
};

// Another client acting as the session's settings manager while it lives.
class SettingsManager {
 public:
  SettingsManager(XServer& server, const std::string& property)
      : server_(server) {
    ::Display* x = server.connection();
    window_ = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 1, 1, 0, 0, 0);
    const Atom settings = XInternAtom(x, "_XSETTINGS_SETTINGS", False);
    XChangeProperty(x, window_, settings, settings, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(property.data()),
                    static_cast<int>(property.size()));
    XSetSelectionOwner(x, XInternAtom(x, "_XSETTINGS_S0", False), window_,
                       CurrentTime);
    XSync(x, False);
  }
  ~SettingsManager() {
    XDestroyWindow(server_.connection(), window_);
    XSync(server_.connection(), False);
  }

 private:
  XServer& server_;
  ::Window window_;
};

}  // namespace mozaru::e2e

#endif  // MOZARU_TESTS_SUPPORT_X_SETTINGS_H_
