#pragma once

// The programs' own texts go through GNU gettext: the code holds the English
// text, and po/ holds its translations, which a Japanese locale shows.
//
//   _("text")   the text in the user's language, for use where it is shown
//   N_("text")  marks a text for translation where it is defined (a table,
//               a constant) and leaves it as it is; _() it where it is shown
//
// xgettext finds both by their names (po/CMakeLists.txt).
#include <libintl.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/text_mark.h"

#define _(text) ::gettext(text)

namespace mozaru::platform {

// The text domain of every program of the saver and the name of its
// catalogues (mozaru-saver.mo).
inline constexpr char kTextDomain[] = "mozaru-saver";

// The first call of every program: takes the user's locale from the
// environment and finds the catalogues (TranslationFolder()). Numbers are
// kept in the C locale's form, so that what the programs read and write
// does not change with the user's country.
void StartTranslations();

// Where the catalogues of a program in `program_folder` (ending with '/')
// are: locale/ beside it when that folder exists (a per-user install, the
// delivery folder, the build), else the install prefix's locale folder.
std::string TranslationFolder(const std::string& program_folder);

// Reads the catalogues from `folder`, in UTF-8 whatever the locale's
// character set, as GTK and our drawing want it.
void BindTranslations(const std::string& folder);

// `text` with its first "%s" replaced by `value`. Translations move the
// place of the value ("cannot write to %s" and "%s に書き込めません"); a text
// from a catalogue is never handed to printf as its format.
std::string WithValue(std::string_view text, std::string_view value);

// `text` with its "%s" places taking `values`, the first place the first
// value and so on; a place beyond the values stays as it is. A translation
// keeps the places in the order of the English text.
std::string WithValues(std::string_view text,
                       const std::vector<std::string>& values);

}  // namespace mozaru::platform
