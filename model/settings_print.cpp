// The printers of the settings, for tests that say what differs. Apart from
// the rest of the settings, so that a program that reads settings without
// printing them (the idle launcher, which links libstdc++ statically) does
// not carry the stream library.
#include <ostream>

#include "model/settings.h"

namespace mozaru {

std::ostream& operator<<(std::ostream& out, const SettingsValues& values) {
  out << "{";
  const char* separator = "";
  for (const SettingSpec& spec : kSettings) {
    out << separator << spec.section << "/" << spec.key << "="
        << SettingValueText(spec, values);
    separator = ", ";
  }
  return out << "}";
}

std::ostream& operator<<(std::ostream& out, const DialogSettings& shown) {
  out << "{";
  const char* separator = "";
  for (size_t i = 0; i < kSettingCount; ++i) {
    out << separator << kSettings[i].control.name << "=" << shown.shown[i];
    separator = ", ";
  }
  return out << "}";
}

}  // namespace mozaru
