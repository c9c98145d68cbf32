#pragma once

#include <pango/pango.h>

// FreeType and HarfBuzz read a font file through a mapping of the whole
// file, and the kernel maps a file's pages into a process 64 kB at a time
// around each page read: every new glyph of the large Japanese fonts brings
// in some 128 kB (FreeType's mapping and HarfBuzz's), and the pages stay
// long after the glyph went into a mask that is painted from then on. The
// text code tells this file what it set; once the text set since the last
// time has taken enough page faults, the pages of the fonts' outlines (and
// of the other tables read only once) are given back, and whenever the main
// loop is idle after setting text, all the fonts' pages. They are the
// file's own, read-only pages, so nothing is lost: a later read maps them
// again.
namespace mozaru::platform {

// Notes the font files of the runs of a line of text just laid out.
void NoteFontsOf(PangoLayoutLine* line);

// Says that text was set or drawn: its fonts' outlines go back once the
// text set has taken a few page faults (each brings in up to 64 kB of a
// file), and all their pages once the main loop (if one runs) is idle.
void NoteTextSet();

}  // namespace mozaru::platform
