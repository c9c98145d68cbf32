// The headless sway of sway.h as a desktop bed. Its seat's pointer moves
// through swaymsg, which counts as activity for idleness but reaches no
// client; keys come from wtype's virtual keyboard, one of which stays on
// the seat for the bed's life so that clients get the keyboard focus.
// sway has no lock screen, overview or window switcher of its own, and it
// keeps a full-screen window above a newly mapped one.
#ifndef MOZARU_TESTS_SUPPORT_SWAY_BED_H_
#define MOZARU_TESTS_SUPPORT_SWAY_BED_H_

#include "tests/support/desktop_bed.h"
#include "tests/support/sway.h"

namespace mozaru::e2e {

class SwayBed : public DesktopBed {
 public:
  static bool Available();

  SwayBed();
  ~SwayBed() override;

  std::string Name() const override { return "sway"; }
  bool Offers(Offer offer) const override { return offer == Offer::kKeys; }
  const std::vector<Output>& Outputs() const override {
    return Sway::Outputs();
  }
  Environment WaylandClient(Environment extra = {}) const override {
    return sway_.WaylandClient(std::move(extra));
  }
  Environment XClient(Environment extra = {}) const override {
    return sway_.XClient(std::move(extra));
  }
  std::unique_ptr<Process> Run(const std::vector<std::string>& argv,
                               const Environment& env) const override {
    return sway_.Run(argv, env);
  }
  uid_t uid() const override { return sway_.uid(); }
  gid_t gid() const override { return sway_.gid(); }
  std::filesystem::path home() const override { return sway_.home(); }

  bool Keys(const std::vector<int>& codes) override;
  bool Move(int dx, int dy) override;
  bool Click() override;
  // The outputs' pictures side by side, black where no output is.
  std::optional<Screenshot> Grab() override;

  Sway& sway() { return sway_; }

 private:
  Sway sway_;
  std::unique_ptr<Process> keyboard_;
};

}  // namespace mozaru::e2e

#endif  // MOZARU_TESTS_SUPPORT_SWAY_BED_H_
