#pragma once

#include <string>
#include <vector>

// N_("text") marks a text for translation where it is defined (a table, a
// constant) and leaves it as it is; the code that shows it translates it.
// xgettext finds the mark by its name (po/CMakeLists.txt), so tables of the
// model can carry texts the dialogs show without knowing about gettext.
#define N_(text) text

namespace mozaru {

// A text marked with N_() whose "%s" places take `values`, in order. The
// model says what to show this way; the form translates `text` and then
// fills in the values, so that a translation can put them where its
// language wants them.
struct MarkedText {
  const char* text = "";
  std::vector<std::string> values;
};

}  // namespace mozaru
