#pragma once

// N_("text") marks a text for translation where it is defined (a table, a
// constant) and leaves it as it is; the code that shows it translates it.
// xgettext finds the mark by its name (po/CMakeLists.txt), so tables of the
// model can carry texts the dialogs show without knowing about gettext.
#define N_(text) text
