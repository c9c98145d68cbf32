/*
 * Puts values into marked texts, translated or not; the four public functions differ only in that
 * flag and in the type they take.
 */
#include "forms/idle_note_text.h"

#include <vector>

#include "platform/i18n.h"

namespace mozaru {
namespace {

std::string Filled(const MarkedText& text, bool translate) {
  // gettext("") gives the catalogue's header, not an empty text.
  if (*text.text == '\0') return {};
  return platform::WithValues(translate ? _(text.text) : text.text,
                              text.values);
}

// The durations are texts with values of their own, so they are filled first, in the same
// language, and then serve as the note's values.
std::string Filled(const IdleNoteText& note, bool translate) {
  std::vector<std::string> durations;
  for (const MarkedText& duration : note.durations) {
    durations.push_back(Filled(duration, translate));
  }
  return Filled(MarkedText{note.text, durations}, translate);
}

}  // namespace

std::string Translated(const MarkedText& text) { return Filled(text, true); }

std::string Translated(const IdleNoteText& note) { return Filled(note, true); }

std::string InEnglish(const MarkedText& text) { return Filled(text, false); }

std::string InEnglish(const IdleNoteText& note) { return Filled(note, false); }

}  // namespace mozaru
