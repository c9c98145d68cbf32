#include "forms/saver_window.h"

#include <utility>

namespace mozaru {

Result<std::unique_ptr<SaverWindow>> SaverWindow::Create(
    const platform::Screen& screen, ScreenChoice choice,
    const SaverFormFactory& make_form, std::function<void()> on_closed) {
  std::unique_ptr<SaverWindow> saver(
      new SaverWindow(make_form, std::move(on_closed)));
  const std::vector<platform::Screen> screens =
      choice.every_screen ? platform::EveryScreen(screen)
                          : std::vector<platform::Screen>{screen};
  std::vector<GdkMonitor*> beside;
  for (size_t i = 0; i < screens.size(); ++i) {
    MOZARU_TRY(saver->Add(screens[i],
                          i == 0 ? platform::ScreenWindow::Role::kMain
                                 : platform::ScreenWindow::Role::kBeside,
                          choice.fit));
    if (i > 0) beside.push_back(screens[i].monitor);
  }
  saver->puzzles_.front().window->LeaveUncovered(std::move(beside));
  return saver;
}

SaverWindow::SaverWindow(const SaverFormFactory& make_form,
                         std::function<void()> on_closed)
    : make_form_(make_form), on_closed_(std::move(on_closed)) {}

Status SaverWindow::Add(const platform::Screen& screen,
                        platform::ScreenWindow::Role role, bool fit) {
  Puzzle puzzle;
  puzzle.window = std::make_unique<platform::ScreenWindow>(screen, role);
  MOZARU_TRY_ASSIGN(
      puzzle.host,
      platform::WindowHost::Create(
          *puzzle.window,
          [this, ppi = screen.pixels_per_inch, scale = screen.scale, fit](
              int width, int height, std::function<void()> wake)
              -> std::unique_ptr<platform::HostedForm> {
            // The window's size is in device pixels.
            return make_form_(
                ComputeLayout(ScreenShape{width, height, ppi, scale, fit}),
                std::move(wake));
          },
          [this] { Closed(); }));
  puzzles_.push_back(std::move(puzzle));
  return {};
}

void SaverWindow::Show() {
  // The main window first, as its covers follow it: a compositor that
  // places a new window on the focused output moves each to its own
  // monitor in turn.
  for (Puzzle& puzzle : puzzles_) puzzle.host->Show();
}

void SaverWindow::Close() {
  for (Puzzle& puzzle : puzzles_) puzzle.host->Close();
}

// A form that ends the saver ends it on every monitor.
void SaverWindow::Closed() {
  if (closing_) return;
  closing_ = true;
  Close();
  on_closed_();
}

}  // namespace mozaru
