// The saver installed for the clients of a Sway (sway.h): in a folder that
// their user may read, with MozaruData beside it, and where the tests leave
// the pictures they take.
#ifndef MOZARU_TESTS_SUPPORT_SWAY_SAVER_H_
#define MOZARU_TESTS_SUPPORT_SWAY_SAVER_H_

#include <filesystem>
#include <string>

#include "tests/support/sway.h"

namespace mozaru::e2e {

// The saver, its settings dialog and the xscreensaver module, with the
// translations and MozaruData beside them. MozaruData holds the first
// `pictures` of the delivered backgrounds (kabe0.jpg, kabe1.jpg, ...) and,
// unless data_ini is empty, that Data.ini; the data folder and its files
// belong to the clients' user, so that the settings dialog can write
// Data.ini. The folder goes with the object.
class SwaySaver {
 public:
  SwaySaver(const Sway& sway, const std::string& data_ini, int pictures = 1);
  ~SwaySaver();
  SwaySaver(const SwaySaver&) = delete;
  SwaySaver& operator=(const SwaySaver&) = delete;

  std::string program() const { return (folder_ / kSaverName).string(); }
  std::string module() const {
    return (folder_ / "mozaru-xscreensaver").string();
  }
  std::filesystem::path data_ini() const {
    return folder_ / "MozaruData/Data.ini";
  }

 private:
  static constexpr char kSaverName[] = "もざるセーバー.scr";
  std::filesystem::path folder_;
};

// Where a test leaves a picture it took under sway: mozaru-sway-NAME.png in
// the temporary folder.
std::string SwayPicturePath(const std::string& name);

}  // namespace mozaru::e2e

#endif  // MOZARU_TESTS_SUPPORT_SWAY_SAVER_H_
