#pragma once

#include <glib.h>
#include <pango/pango.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

// FreeType and HarfBuzz read a font file through a mapping of the whole
// file, and the kernel maps a file's pages into a process 64 kB at a time
// around each page read: every new glyph of the large Japanese fonts brings
// in some 128 kB (FreeType's mapping and HarfBuzz's), and the pages stay
// long after the glyph went into a mask that is painted from then on. They
// are the file's own, clean pages, which stay in the page cache when they
// are given back: what goes down is what the process is charged for (its
// resident set, its proportional share and, where no other process maps the
// font, its private memory), and a later read maps them again, so nothing
// is lost.
namespace mozaru::platform {

struct FontMapping;

// Gives back the pages of the font files that text was set in. The text
// code tells it what it set (platform::Font names the one to tell); once
// the text set since the last time has taken enough page faults, the pages
// of the fonts' outlines (and of the other tables read only once) go back,
// and whenever the main loop is idle after setting text, all the fonts'
// pages. Made and used on the thread that sets text, which runs the main
// loop it waits on.
class FontPages {
 public:
  FontPages();
  ~FontPages();
  FontPages(const FontPages&) = delete;
  FontPages& operator=(const FontPages&) = delete;

  // Notes the font files of the runs of a line of text just laid out.
  void NoteFontsOf(PangoLayoutLine* line);
  // Says that text was set or drawn: its fonts' outlines go back once the
  // text set has taken a few page faults (each brings in up to 64 kB of a
  // file), and all their pages once the main loop (if one runs) is idle.
  void NoteTextSet();

  // Parts of a font file, as offsets into it, and those of each noted file
  // that are read once, by the file's own path.
  using Ranges = std::vector<std::pair<uint64_t, uint64_t>>;
  using ReadOnce = std::map<std::string, Ranges>;

 private:
  void ReleaseLocked(bool whole);
  static gboolean ReleaseWhenIdle(gpointer data);

  std::mutex mutex_;
  // The fonts whose files are noted. Pango keeps its fonts for the run; a
  // font made later at the address of one it let go would go unnoted, and
  // its file's pages would merely stay.
  std::set<PangoFont*> fonts_seen_;
  std::set<std::pair<std::string, int>> faces_seen_;
  ReadOnce read_once_;
  std::vector<FontMapping> mappings_;
  bool mappings_known_ = false;
  long faults_at_release_ = -1;  // none yet
  guint idle_source_ = 0;        // the release when idle, while one is due
};

}  // namespace mozaru::platform
