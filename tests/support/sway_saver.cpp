/*
 * Installs the programs under test in a fresh folder and removes it with the object. The
 * constructor copies everything first and notes in owned what the clients' user must be able to
 * write, then hands over just those paths.
 */
#include "tests/support/sway_saver.h"

#include <unistd.h>

#include <stdexcept>
#include <vector>

#include "tests/support/files.h"

namespace mozaru::e2e {

namespace fs = std::filesystem;

SwaySaver::SwaySaver(const Sway& sway, const std::string& ini, int pictures)
    : folder_(test::MakeTempFolder("mozaru-sway-e2e.")) {
  const fs::path data = folder_ / "MozaruData";
  fs::create_directories(data);
  // Others may enter and read, but only the owner may write.
  fs::permissions(folder_, fs::perms(0755));
  fs::permissions(data, fs::perms(0755));
  // The build folder may be one the clients' user cannot enter.
  fs::copy_file(MOZARU_SAVER, folder_ / kSaverName);
  fs::copy_file(MOZARU_SETTINGS, folder_ / "mozaru-settings");
  fs::copy_file(MOZARU_XSCREENSAVER, folder_ / "mozaru-xscreensaver");
  test::CopyTranslations(MOZARU_SAVER, folder_);
  std::vector<fs::path> owned = {data};
  // With pictures = 2 this copies kabe0.jpg and kabe1.jpg; a missing one makes copy_file throw.
  for (int n = 0; n < pictures; ++n) {
    const std::string picture = "kabe" + std::to_string(n) + ".jpg";
    fs::copy_file(fs::path(MOZARU_SOURCE_DIR) / "delivery/MozaruData" / picture,
                  data / picture);
    owned.push_back(data / picture);
  }
  if (!ini.empty()) {
    test::WriteFile(data_ini(), ini);
    owned.push_back(data_ini());
  }
  // The folder itself and the programs are not in the list, so they keep the runner as owner.
  for (const fs::path& path : owned) {
    if (chown(path.c_str(), sway.uid(), sway.gid()) != 0) {
      throw std::runtime_error("cannot chown " + path.string());
    }
  }
}

SwaySaver::~SwaySaver() {
  std::error_code error;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  fs::remove_all(folder_, error);
}

std::string SwayPicturePath(const std::string& name) {
  return (fs::temp_directory_path() / ("mozaru-sway-" + name + ".png"))
      .string();
}

}  // namespace mozaru::e2e
