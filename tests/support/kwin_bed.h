// A real headless KWin 5.27 with two virtual outputs side by side and
// Xwayland:
//
//   Virtual-0  1920 x 1080 at (0, 0)
//   Virtual-1  1920 x 1080 at (1920, 0)
//
// It runs from a private copy of kwin_wayland (the installed one carries a
// file capability that a container may not grant), on a session bus of its
// own, with the permission checks of its restricted protocols and of its
// screenshots off. Input comes through its fake-input protocol
// (kwin_input, connected for the bed's whole life), pictures through
// ScreenShot2 (kwin_screenshot).
//
// KWin's lock screen locks headless but its greeter cannot run there, so a
// locked bed stays locked: a test locks only a bed of its own, at its end.
#ifndef MOZARU_TESTS_SUPPORT_KWIN_BED_H_
#define MOZARU_TESTS_SUPPORT_KWIN_BED_H_

#include <filesystem>
#include <memory>
#include <string>

#include "tests/support/desktop_bed.h"

namespace mozaru::e2e {

class KwinBed : public SessionBed {
 public:
  static bool Available();

  KwinBed(const std::filesystem::path& input_helper,
          const std::filesystem::path& screenshot_helper);

  std::string Name() const override { return "KWin"; }
  bool Offers(Offer offer) const override;
  const std::vector<Output>& Outputs() const override;

  bool Keys(const std::vector<int>& codes) override;
  std::optional<Screenshot> Grab() override;
  bool Lock() override;
  std::optional<bool> Locked() override;

 private:
  bool FindXwayland();

  std::filesystem::path screenshot_helper_;
};

}  // namespace mozaru::e2e

#endif  // MOZARU_TESTS_SUPPORT_KWIN_BED_H_
