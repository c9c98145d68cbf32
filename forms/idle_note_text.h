#pragma once

#include <string>

#include "base/text_mark.h"
#include "model/idle_note.h"

namespace mozaru {

// The model's marked texts with their values in place: in the user's
// language for the dialog, and in English for `mozaru check`, whose report
// is English in every locale.
std::string Translated(const MarkedText& text);
std::string Translated(const IdleNoteText& note);
std::string InEnglish(const MarkedText& text);
std::string InEnglish(const IdleNoteText& note);

}  // namespace mozaru
