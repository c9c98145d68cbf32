// Paints the saver form headless and probes pixels that a wrong layout,
// colour or state would change.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "base/utf.h"
#include "forms/saver_form.h"
#include "platform/cairo_ref.h"
#include "platform/window_host.h"
#include "tests/support/font_forms.h"
#include "tests/support/image_window.h"
#include "tests/support/jpeg_writer.h"

namespace mozaru {
namespace {

namespace fs = std::filesystem;

class Frame {
 public:
  explicit Frame(const TMozaruSaverForm& form) {
    const Layout& layout = form.engine().layout();
    surface_ = platform::CreateImageSurface(CAIRO_FORMAT_RGB24, layout.width,
                                            layout.height)
                   .value();
    form.Paint(platform::CreateContext(surface_.get()).value().get());
    cairo_surface_flush(surface_.get());
  }

  Rgb At(int x, int y) const {
    const unsigned char* row =
        cairo_image_surface_get_data(surface_.get()) +
        static_cast<size_t>(y) * cairo_image_surface_get_stride(surface_.get());
    const uint32_t pixel = reinterpret_cast<const uint32_t*>(row)[x];
    return {static_cast<uint8_t>(pixel >> 16), static_cast<uint8_t>(pixel >> 8),
            static_cast<uint8_t>(pixel)};
  }

  const platform::Surface& surface() const { return surface_; }

  // How many pixels of the box have exactly this colour.
  int Count(const Rect& box, Rgb colour) const {
    int n = 0;
    for (int y = box.top; y < box.bottom(); ++y) {
      for (int x = box.left; x < box.right(); ++x) n += At(x, y) == colour;
    }
    return n;
  }

 private:
  platform::Surface surface_;
};

std::string SourceData() {
  return std::string(MOZARU_SOURCE_DIR) + "/delivery/MozaruData/";
}

// Ticks until the next solved display (the strips appear).
void TickToSolved(TMozaruSaverForm& form) {
  while (!form.engine().strips_visible()) form.Timer1Timer();
}

class RenderTest : public ::testing::Test {
 protected:
  // The form of four idioms of the user's own, which make its first puzzle
  // theirs, once that puzzle shows solved.
  std::unique_ptr<TMozaruSaverForm> SolvedUserPuzzle(
      const std::vector<IdiomEntry>& users) {
    auto form = std::make_unique<TMozaruSaverForm>(
        layout_, platform::DataFoldersIn(SourceData()), users, SaverSettings{},
        user_generator_);
    TickToSolved(*form);
    return form;
  }

  // `entry` and three idioms that show nothing of note.
  static std::vector<IdiomEntry> WithPlainIdioms(const IdiomEntry& entry) {
    return {entry,
            {u"五六七八", u"", u""},
            {u"春夏秋冬", u"", u""},
            {u"東西南北", u"", u""}};
  }

  Layout layout_ = ComputeLayout(1024, 768, 96);
  Generator user_generator_{5};
};

TEST_F(RenderTest, ScrambledBoard) {
  Generator generator(3);
  TMozaruSaverForm form(layout_, platform::DataFoldersIn(SourceData()), {},
                        SaverSettings{}, generator);
  ASSERT_TRUE(form.background_loaded()) << form.BackgroundPath();
  const Frame frame(form);
  const SaverEngine& engine = form.engine();

  // The frame's margin is black, and so is the empty slot.
  EXPECT_EQ(frame.At(layout_.frame.left + 1, layout_.frame.top + 1), kBlack);
  const Rect empty = layout_.tiles[engine.board().empty_slot()];
  EXPECT_EQ(frame.Count(empty, kBlack), empty.width * empty.height);

  // Every tile is lime where its glyph does not reach: the bottom rows.
  for (int k = 0; k < kTileCount; ++k) {
    const Rect tile = engine.TileRect(k);
    EXPECT_EQ(frame.At(tile.left + 1, tile.bottom() - 1), kLime) << k;
    EXPECT_EQ(frame.At(tile.right() - 1, tile.bottom() - 1), kLime) << k;
    // Some glyph ink on every tile.
    EXPECT_GT(frame.Count(tile, kBlack), 200) << k;
  }

  // The lifted tile stands at the frame's left edge, 100 pixels above it.
  const Rect lifted = engine.TileRect(engine.board().lifted_tile());
  EXPECT_EQ(lifted.origin(),
            (Point{layout_.frame.left, layout_.frame.top - 100}));
  EXPECT_EQ(frame.At(lifted.left, lifted.bottom() - 1), kLime);
  EXPECT_NE(frame.At(lifted.left, lifted.bottom() + 1), kBlack);

  // The count label is white italic text on the background.
  EXPECT_GT(frame.Count(layout_.count_label, kWhite), 100);

  // The strips are hidden: no strip colour where they stand.
  for (int i = 0; i < kColumnCount; ++i) {
    EXPECT_LT(frame.Count(layout_.meaning_strips[i], kColumnColours[i]), 10);
    EXPECT_LT(frame.Count(layout_.reading_strips[i], kColumnColours[i]), 10);
  }
}

TEST_F(RenderTest, SolvedDisplayAndNextPuzzle) {
  Generator generator(3);
  TMozaruSaverForm form(layout_, platform::DataFoldersIn(SourceData()), {},
                        SaverSettings{}, generator);
  TickToSolved(form);
  {
    const Frame frame(form);
    for (int k = 0; k < kTileCount; ++k) {
      const Rect home = layout_.tiles[k];
      EXPECT_EQ(frame.At(home.left + 1, home.bottom() - 1),
                kColumnColours[k / 4])
          << k;
    }
    for (int i = 0; i < kColumnCount; ++i) {
      const Rect meaning = layout_.meaning_strips[i];
      const Rect reading = layout_.reading_strips[i];
      // The strip's colour at its foot, below any text.
      EXPECT_EQ(frame.At(meaning.left + 1, meaning.bottom() - 2),
                kColumnColours[i]);
      EXPECT_EQ(frame.At(reading.left + 1, reading.bottom() - 2),
                kColumnColours[i]);
      // Black meaning text in the right-hand column of the strip, and
      // reading text in its own colour.
      EXPECT_GT(
          frame.Count({meaning.left + 22, meaning.top + 2, 20, 100}, kBlack),
          50)
          << i;
      EXPECT_GT(frame.Count(reading, kReadingTextColours[i]), 50) << i;
    }
    EXPECT_GT(frame.Count(layout_.count_label, kWhite), 50);
  }
  // The pause, then lime tiles and hidden strips again.
  while (form.engine().puzzles_started() == 1) form.Timer1Timer();
  const Frame frame(form);
  for (int k = 0; k < kTileCount; ++k) {
    const Rect tile = form.engine().TileRect(k);
    EXPECT_EQ(frame.At(tile.left + 1, tile.bottom() - 1), kLime) << k;
  }
  EXPECT_LT(frame.Count(layout_.meaning_strips[0], kColumnColours[0]), 10);
}

// Four user idioms make the first puzzle theirs, in some column order; their
// meanings show the column rule: 23 characters fill one column, the 24th goes
// to the top of a second column on the left, an empty meaning leaves only
// the strip's colour.
TEST_F(RenderTest, MeaningColumns) {
  const std::vector<IdiomEntry> users{
      {u"一二三四", std::u16string(23, u'あ'), u"いちにさんし"},
      {u"五六七八", std::u16string(24, u'い'), u"ごろくしちはち"},
      {u"春夏秋冬", u"", u""},
      {u"東西南北", u"四つの方角", u"とうざいなんぼく"},
  };
  const std::unique_ptr<TMozaruSaverForm> form = SolvedUserPuzzle(users);
  ASSERT_EQ(form->engine().slate().puzzle_case, PuzzleCase::kUser);
  const Frame frame(*form);
  for (int i = 0; i < kColumnCount; ++i) {
    const IdiomEntry& entry = form->engine().slate().columns[i].entry;
    const Rect strip = layout_.meaning_strips[i];
    const Rect second{strip.left + 2, strip.top + 2, 20, 20};  // 24th char
    const Rect first_foot{strip.left + 22, strip.top + 2 + 22 * 20, 20, 20};
    const int second_ink = frame.Count(second, kBlack);
    const int first_foot_ink = frame.Count(first_foot, kBlack);
    if (entry.meaning.size() == 24) {
      EXPECT_GT(second_ink, 10) << "24 characters need a second column";
      EXPECT_GT(first_foot_ink, 10);
    } else if (entry.meaning.size() == 23) {
      EXPECT_EQ(second_ink, 0) << "23 characters fit one column";
      EXPECT_GT(first_foot_ink, 10);
    } else if (entry.meaning.empty()) {
      EXPECT_EQ(frame.Count(strip, kColumnColours[i]),
                strip.width * strip.height);
      const Rect reading = layout_.reading_strips[i];
      EXPECT_EQ(frame.Count(reading, kColumnColours[i]),
                reading.width * reading.height);
    }
  }
}

// A character outside the BMP takes one cell of a strip, like any other: 22
// characters and 𠮷 fill the first column and no more, and in a reading the
// character after 𠮷 stands in the third cell, not the fourth. Where no font
// holds 𠮷 it is drawn as a box of its code, wider than a cell, so the
// probes keep clear of the cells beside it.
TEST_F(RenderTest, CharactersOutsideTheBmpTakeOneCell) {
  const std::vector<IdiomEntry> users = WithPlainIdioms(
      {u"𠮷日良辰", std::u16string(22, u'あ') + u"𠮷", u"い𠮷う"});
  const std::unique_ptr<TMozaruSaverForm> form = SolvedUserPuzzle(users);
  ASSERT_EQ(form->engine().slate().puzzle_case, PuzzleCase::kUser);
  const Frame frame(*form);
  int checked = 0;
  for (int i = 0; i < kColumnCount; ++i) {
    if (form->engine().slate().columns[i].entry.idiom != u"𠮷日良辰") continue;
    ++checked;
    const Rect meaning = layout_.meaning_strips[i];
    // Cells 0 to 20 of the second column.
    const Rect second_column{meaning.left + 2, meaning.top + 2, 20, 21 * 20};
    const Rect first_cell{meaning.left + 22, meaning.top + 2, 20, 20};
    EXPECT_EQ(frame.Count(second_column, kBlack), 0);
    EXPECT_GT(frame.Count(first_cell, kBlack), 10);
    const Rect reading = layout_.reading_strips[i];
    const Rgb ink = kReadingTextColours[i];
    const auto cell = [&](int n) {
      return Rect{reading.left, reading.top + 2 + n * 20, reading.width, 20};
    };
    EXPECT_GT(frame.Count(cell(0), ink), 10);
    EXPECT_GT(frame.Count(cell(2), ink), 10);
    EXPECT_EQ(frame.Count(cell(3), ink), 0);
  }
  EXPECT_EQ(checked, 1);
}

// A user's meaning may hold the marks that vertical Japanese writes in forms
// of their own. Each stands in its cell where the font's own vertical
// shaping puts it (HarfBuzz top to bottom, with the font's vertical forms),
// give or take the widening of bold and the edge of antialiasing; where
// that differs from the character's horizontal form by more than a couple
// of pixels, it is plainly not the horizontal form: 、。 in the top right
// corner, brackets turned, 〝〟 at the foot and head of their cells.
TEST_F(RenderTest, MeaningsShowTheFontsVerticalForms) {
  const std::u16string marks = u"ゕゖ〝〟“”ー（）「」、。";
  const std::vector<IdiomEntry> users =
      WithPlainIdioms({u"縦書記号", marks, u"たてがききごう"});
  const std::unique_ptr<TMozaruSaverForm> form = SolvedUserPuzzle(users);
  ASSERT_EQ(form->engine().slate().puzzle_case, PuzzleCase::kUser);
  const Frame frame(*form);
  const platform::Font font{platform::kGothicFamilies,
                            layout_.strip_font_height, true, false};
  const double cell = font.pixel_size;
  int checked = 0;
  for (int i = 0; i < kColumnCount; ++i) {
    if (form->engine().slate().columns[i].entry.meaning != marks) continue;
    const Rect strip = layout_.meaning_strips[i];
    for (size_t k = 0; k < marks.size(); ++k) {
      const std::string mark = Utf16ToUtf8(marks.substr(k, 1));
      SCOPED_TRACE(mark);
      const Rect at{strip.left + 22, strip.top + 2 + static_cast<int>(k) * 20,
                    20, 20};
      const test::InkBox shown =
          test::InkIn(frame.surface(), at, kColumnColours[i]);
      const test::InkBox vertical =
          test::FontInk(font, mark, test::Direction::kTopToBottom)
              .ClippedTo(cell);
      const test::InkBox horizontal =
          test::FontInk(font, mark, test::Direction::kLeftToRight)
              .ClippedTo(cell);
      EXPECT_LE(shown.Distance(vertical), 2.0)
          << "shown " << shown << ", vertical form " << vertical;
      if (vertical.Distance(horizontal) > 4.0) {
        EXPECT_GT(shown.Distance(horizontal), 2.0)
            << "shown " << shown << ", horizontal form " << horizontal;
      }
      if (mark == "ー") {
        EXPECT_GT(shown.height(), 3 * shown.width());
      }
      if (mark == "「") {
        EXPECT_GT(shown.width(), shown.height());
        EXPECT_LT(horizontal.width(), horizontal.height());
      }
      ++checked;
    }
  }
  EXPECT_EQ(checked, static_cast<int>(marks.size()));
}

// Pictures that cannot be read leave the previous picture on screen, and
// the puzzle runs on.
TEST_F(RenderTest, BadPicturesKeepThePreviousOne) {
  const fs::path data =
      fs::temp_directory_path() / ("mozaru-render-" + std::to_string(getpid()));
  fs::create_directories(data);
  fs::copy_file(SourceData() + "kabe0.jpg", data / "kabe0.jpg",
                fs::copy_options::overwrite_existing);
  std::ofstream(data / "kabe1.jpg") << "not a picture";
  std::ofstream(data / "kabe2.jpg");  // empty
  fs::create_directories(data / "kabe3.jpg");

  Generator generator(12);
  TMozaruSaverForm form(layout_, platform::DataFoldersIn(data.string() + "/"),
                        {}, SaverSettings{}, generator);
  bool saw_good = false;
  bool saw_bad_after_good = false;
  Rgb shown{};
  for (int puzzle = 0; puzzle < 12; ++puzzle) {
    const Frame frame(form);
    const Rgb corner = frame.At(3, layout_.height - 3);
    if (form.background_loaded()) {
      saw_good = true;
      shown = corner;
    } else if (saw_good) {
      saw_bad_after_good = true;
      EXPECT_EQ(corner, shown) << "the previous picture stays";
    }
    const int started = form.engine().puzzles_started();
    const std::string before = form.engine().count_label();
    for (int t = 0; t < 3; ++t) form.Timer1Timer();
    EXPECT_NE(form.engine().count_label(), before) << "the replay runs";
    while (form.engine().puzzles_started() == started) form.Timer1Timer();
  }
  EXPECT_TRUE(saw_good);
  EXPECT_TRUE(saw_bad_after_good);
  fs::remove_all(data);
}

// Whether painting only the damage left the same screen as a full paint.
bool SameAsFullPaint(const TMozaruSaverForm& form,
                     const platform::Surface& surface) {
  cairo_surface_flush(surface.get());
  const Frame full(form);
  const size_t bytes =
      static_cast<size_t>(cairo_image_surface_get_stride(surface.get())) *
      static_cast<size_t>(cairo_image_surface_get_height(surface.get()));
  const platform::Surface reference =
      platform::CreateImageSurface(
          CAIRO_FORMAT_RGB24, cairo_image_surface_get_width(surface.get()),
          cairo_image_surface_get_height(surface.get()))
          .value();
  form.Paint(platform::CreateContext(reference.get()).value().get());
  cairo_surface_flush(reference.get());
  return std::memcmp(cairo_image_surface_get_data(surface.get()),
                     cairo_image_surface_get_data(reference.get()), bytes) == 0;
}

// Paints what the form says changed; true when that was all of it.
bool PaintDamage(TMozaruSaverForm& form, cairo_t* cr) {
  const Damage damage = form.TakeDamage();
  if (damage.full) {
    form.Paint(cr);
  } else {
    for (const Rect& rect : damage.rects) form.Paint(cr, rect);
  }
  return damage.full;
}

// Painting only the damage keeps the screen a full paint would show: after
// every puzzle start, those that bring the picture on screen again (which
// repaint only what stands on it) among them, and after the ticks between;
// with the tiles turning lime at each start and with their colours kept.
TEST_F(RenderTest, DamagedRepaintMatchesFullRepaint) {
  for (const bool colour_by_idiom : {false, true}) {
    SCOPED_TRACE(colour_by_idiom ? "colour by idiom" : "lime");
    SaverSettings settings;
    settings.colour_by_idiom = colour_by_idiom;
    Generator generator(7);
    TMozaruSaverForm form(layout_, platform::DataFoldersIn(SourceData()), {},
                          settings, generator);
    auto surface = platform::CreateImageSurface(CAIRO_FORMAT_RGB24,
                                                layout_.width, layout_.height)
                       .value();
    const platform::Context cr_owner =
        platform::CreateContext(surface.get()).value();
    cairo_t* cr = cr_owner.get();
    form.Paint(cr);
    form.TakeDamage();
    int same_picture_starts = 0;
    for (int t = 0; t < 400; ++t) {
      const int puzzles = form.engine().puzzles_started();
      const int background = form.engine().background();
      form.Timer1Timer();
      const bool full = PaintDamage(form, cr);
      const bool started = form.engine().puzzles_started() != puzzles;
      if (!started && t != 399) continue;
      const bool same_picture =
          started && form.engine().background() == background;
      same_picture_starts += same_picture;
      // Only another picture repaints the whole screen.
      EXPECT_EQ(full, started && !same_picture) << "tick " << t;
      ASSERT_TRUE(SameAsFullPaint(form, surface))
          << "painting only the damage left the screen different at tick " << t;
    }
    EXPECT_GT(same_picture_starts, 0);
  }
}

// A puzzle that brings the picture on screen again reads it anew when its
// file changed meanwhile, and then repaints the whole screen.
TEST_F(RenderTest, PictureChangedOnDiskIsReadAgain) {
  const fs::path data =
      fs::temp_directory_path() / ("mozaru-again-" + std::to_string(getpid()));
  fs::create_directories(data);
  for (int i = 0; i < 4; ++i) {
    const std::string name = "kabe" + std::to_string(i) + ".jpg";
    fs::copy_file(SourceData() + name, data / name,
                  fs::copy_options::overwrite_existing);
  }
  Generator generator(7);
  TMozaruSaverForm form(layout_, platform::DataFoldersIn(data.string() + "/"),
                        {}, SaverSettings{}, generator);
  auto surface = platform::CreateImageSurface(CAIRO_FORMAT_RGB24, layout_.width,
                                              layout_.height)
                     .value();
  const platform::Context cr_owner =
      platform::CreateContext(surface.get()).value();
  cairo_t* cr = cr_owner.get();
  form.Paint(cr);
  form.TakeDamage();
  // Before every tick each picture file is written again in a grey of its
  // own, so a puzzle that asks for the picture on screen finds its file
  // changed.
  const auto grey_of = [](int tick, int picture) {
    return static_cast<uint8_t>(16 + 60 * picture + tick % 40);
  };
  int same_picture_starts = 0;
  for (int t = 0; t < 400; ++t) {
    const int puzzles = form.engine().puzzles_started();
    const int background = form.engine().background();
    for (int i = 0; i < 4; ++i) {
      const uint8_t grey = grey_of(t, i);
      // A size of its own for every tick, since file times move in steps of
      // a few milliseconds, while these ticks take less.
      const std::vector<unsigned char> jpeg = test::EncodeJpeg(
          16, 16 * (t + 1), {}, [grey](int, int, unsigned char* rgb) {
            rgb[0] = rgb[1] = rgb[2] = grey;
          });
      std::ofstream(data / ("kabe" + std::to_string(i) + ".jpg"),
                    std::ios::binary)
          .write(reinterpret_cast<const char*>(jpeg.data()),
                 static_cast<std::streamsize>(jpeg.size()));
    }
    form.Timer1Timer();
    PaintDamage(form, cr);
    if (form.engine().puzzles_started() == puzzles) continue;
    same_picture_starts += form.engine().background() == background;
    ASSERT_TRUE(SameAsFullPaint(form, surface)) << "tick " << t;
    const Frame frame(form);
    const Rgb corner = frame.At(3, layout_.height - 3);
    const int expected = grey_of(t, form.engine().background());
    EXPECT_NEAR(corner.red, expected, 2) << "tick " << t;
  }
  EXPECT_GT(same_picture_starts, 0);
  fs::remove_all(data);
}

// The form of a window, hosted as the saver's and the module's are, ticked
// in step with a form that keeps its picture whole and is painted whole.
// Before each tick it compares the window with that form's full paint, and
// it counts the times its picture was read again neither for a puzzle that
// brought the picture on screen once more nor for an uncovered area.
class Lockstep : public platform::HostedForm, public platform::BandSource {
 public:
  Lockstep(std::unique_ptr<TMozaruSaverForm> form, TMozaruSaverForm& whole,
           const test::ImageWindow& window)
      : form_(std::move(form)), whole_(whole), window_(window) {}

  int width() const override { return form_->width(); }
  int height() const override { return form_->height(); }
  int interval_ms() const override { return 1; }
  int QuietTicks() const override { return form_->QuietTicks(); }
  void Tick() override {
    if (!form_->Waiting()) {
      if (!SameAsFullPaint(whole_, window_.screen())) {
        ADD_FAILURE() << "the window differs before tick " << ticks;
      }
      const int puzzles = form_->engine().puzzles_started();
      whole_.Timer1Timer();
      form_->Tick();
      ++ticks;
      started_ = form_->engine().puzzles_started() != puzzles;
      return;
    }
    form_->Tick();
  }
  void Idle() override { form_->Idle(); }
  Damage TakeDamage() override { return form_->TakeDamage(); }
  platform::BandSource* band_source() override { return this; }
  void PaintedScaled(bool scaled) override { bands().PaintedScaled(scaled); }
  bool Waiting() const override { return form_->Waiting(); }
  bool Arrived() override { return bands().Arrived(); }
  std::optional<Rect> Band() const override { return bands().Band(); }
  void BandPainted() override { bands().BandPainted(); }
  bool CanPaint(const Rect& area) const override {
    return bands().CanPaint(area);
  }
  void ReadAgain() override {
    if (!std::exchange(started_, false) && !uncovering) ++read_again_for_ticks;
    bands().ReadAgain();
  }
  void Abandon() override { bands().Abandon(); }
  void Paint(cairo_t* cr, const Rect& area) const override {
    form_->Paint(cr, area);
  }
  bool ButtonPressed(int, int) const override { return false; }
  bool PointerMoved(int, int) const override { return false; }
  bool ButtonPressedOutside() const override { return false; }
  bool PointerMovedOutside() const override { return false; }
  void FocusChanged(bool /*ours*/) override {}
  bool FocusGone() const override { return false; }

  int ticks = 0;
  bool uncovering = false;
  int read_again_for_ticks = 0;

 private:
  platform::BandSource& bands() const { return *form_->band_source(); }

  std::unique_ptr<TMozaruSaverForm> form_;
  TMozaruSaverForm& whole_;
  const test::ImageWindow& window_;
  bool started_ = false;
};

// A window that paints the form pixel for pixel keeps only part of its
// picture and reads the rest band by band; tick by tick it shows what a
// form that keeps its picture whole shows, through puzzle starts with
// another picture and with the same one, and areas that other windows
// uncover. Only a start with the same picture reads it again (its strips
// hide); the ticks between paint from what is kept. Pictures that cannot
// be read, at once or half way, leave the previous one as before, and
// where none can be read the built-in one shows.
TEST_F(RenderTest, WindowedFormShowsWhatAWholePictureShows) {
  const fs::path bad = fs::temp_directory_path() /
                       ("mozaru-windowed-" + std::to_string(getpid()));
  fs::create_directories(bad);
  fs::copy_file(SourceData() + "kabe0.jpg", bad / "kabe0.jpg",
                fs::copy_options::overwrite_existing);
  fs::copy_file(SourceData() + "kabe3.jpg", bad / "kabe3.jpg",
                fs::copy_options::overwrite_existing);
  std::ofstream(bad / "kabe1.jpg") << "not a picture";
  const fs::path none = bad / "none";
  fs::create_directories(none);
  for (const char* name : {"kabe0.jpg", "kabe1.jpg", "kabe2.jpg", "kabe3.jpg"})
    std::ofstream(none / name) << "not a picture";
  {
    std::ifstream in(SourceData() + "kabe2.jpg", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)),
                            std::istreambuf_iterator<char>());
    std::ofstream(bad / "kabe2.jpg", std::ios::binary)
        << bytes.substr(0, bytes.size() / 2);
  }
  struct Case {
    int width, height, dpi;
    bool colour_by_idiom;
    std::string data;
  } cases[] = {{1024, 768, 96, false, SourceData()},
               {1920, 1080, 96, false, SourceData()},
               {1280, 720, 144, true, SourceData()},
               {1024, 768, 96, false, bad.string() + "/"},
               {800, 600, 96, false, none.string() + "/"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) +
                 " at " + std::to_string(c.dpi) + " from " + c.data);
    const Layout layout = ComputeLayout(c.width, c.height, c.dpi);
    SaverSettings settings;
    settings.colour_by_idiom = c.colour_by_idiom;
    Generator whole_generator(11);
    TMozaruSaverForm whole(layout, platform::DataFoldersIn(c.data), {},
                           settings, whole_generator);
    Generator generator(11);
    test::ImageWindow window(c.width, c.height);
    Lockstep* lockstep = nullptr;
    Result<std::unique_ptr<platform::WindowHost>> made =
        platform::WindowHost::Create(
            window,
            [&](int, int, std::function<void()> wake) {
              auto form = std::make_unique<Lockstep>(
                  std::make_unique<TMozaruSaverForm>(
                      layout, platform::DataFoldersIn(c.data), IdiomList{},
                      settings, generator, std::move(wake)),
                  whole, window);
              lockstep = form.get();
              return form;
            },
            [] {});
    ASSERT_TRUE(made.ok()) << made.message();
    platform::WindowHost& host = **made;
    host.Show();
    const Rect uncovered[] = {
        {0, c.height - 200, 300, 200},
        {c.width / 2, 0, 200, 120},
        {layout.frame.left - 20, layout.frame.top - 40, 80, 80}};
    const gint64 end = g_get_monotonic_time() + 60 * G_USEC_PER_SEC;
    size_t next_uncovered = 0;
    while (lockstep->ticks < 300 && g_get_monotonic_time() < end) {
      g_main_context_iteration(nullptr, TRUE);
      if (lockstep->ticks >= 40 * static_cast<int>(next_uncovered + 1) &&
          next_uncovered < std::size(uncovered) && !lockstep->Waiting()) {
        lockstep->uncovering = true;
        window.Uncover(uncovered[next_uncovered++]);
        lockstep->uncovering = false;
      }
    }
    EXPECT_GE(lockstep->ticks, 300);
    EXPECT_EQ(next_uncovered, std::size(uncovered));
    EXPECT_GT(whole.engine().puzzles_started(), 3);
    EXPECT_EQ(lockstep->read_again_for_ticks, 0);
  }
  fs::remove_all(bad);
}

// The rules the saver's windows ask on every mouse event: a press over the
// background ends it at once, a move only from the third tick on; the board
// never; a monitor the form does not cover is background everywhere.
TEST_F(RenderTest, DismissalRules) {
  Generator generator(3);
  TMozaruSaverForm form(layout_, platform::DataFoldersIn(SourceData()), {},
                        SaverSettings{}, generator);
  const int bx = 5;  // bottom left: background in every state
  const int by = layout_.height - 8;
  const int fx = layout_.frame.left + 1;
  const int fy = layout_.frame.top + 1;
  for (int tick = 0; tick <= 4; ++tick) {
    SCOPED_TRACE("after tick " + std::to_string(tick));
    const bool armed = tick >= 3;
    EXPECT_TRUE(form.ButtonPressed(bx, by));
    EXPECT_EQ(form.PointerMoved(bx, by), armed);
    EXPECT_FALSE(form.ButtonPressed(fx, fy));
    EXPECT_FALSE(form.PointerMoved(fx, fy));
    EXPECT_TRUE(form.ButtonPressedOutside());
    EXPECT_EQ(form.PointerMovedOutside(), armed);
    form.Timer1Timer();
  }
  // A visible strip covers the background; its place is background again
  // once the strips are hidden.
  const Rect strip = layout_.meaning_strips[0];
  const int sx = strip.left + strip.width / 2;
  const int sy = strip.top + strip.height / 2;
  TickToSolved(form);
  EXPECT_FALSE(form.ButtonPressed(sx, sy));
  EXPECT_FALSE(form.PointerMoved(sx, sy));
  while (form.engine().strips_visible()) form.Timer1Timer();
  EXPECT_TRUE(form.ButtonPressed(sx, sy));
  EXPECT_TRUE(form.PointerMoved(sx, sy));
}

// Where the focus stands in for a grab, the saver ends once the focus it
// had is elsewhere; a saver that never had it (shown behind the shell's
// overview, say) does not end for that.
TEST_F(RenderTest, FocusRule) {
  struct Case {
    const char* name;
    std::vector<bool> changes;  // whether ours, in order
    bool gone;
  } cases[] = {
      {"never focused", {false}, false},
      {"focused", {true}, false},
      {"focus taken", {true, false}, true},
      {"focus back", {true, false, true}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Generator generator(3);
    TMozaruSaverForm form(layout_, platform::DataFoldersIn(SourceData()), {},
                          SaverSettings{}, generator);
    for (const bool ours : c.changes) form.FocusChanged(ours);
    EXPECT_EQ(form.FocusGone(), c.gone);
  }
}

}  // namespace
}  // namespace mozaru
