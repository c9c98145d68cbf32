/*
 * Sets up gettext for the programs and fills values into translated texts. StartTranslations()
 * sets the locale, picks the catalogue folder and binds the domain to it, in that order.
 */
#include "platform/i18n.h"

#include <sys/stat.h>

#include <clocale>

#include "platform/install_dirs.h"
#include "platform/program_folder.h"

namespace mozaru::platform {

void StartTranslations() {
  std::setlocale(LC_ALL, "");
  // The call above set every category from the environment, so the numeric one has to be put back
  // after it.
  std::setlocale(LC_NUMERIC, "C");
  BindTranslations(TranslationFolder(ProgramFolder()));
}

std::string TranslationFolder(const std::string& program_folder) {
  const std::string beside = program_folder + "locale";
  struct stat status {};
  if (stat(beside.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
    return beside;
  }
  return kSystemLocaleFolder;
}

void BindTranslations(const std::string& folder) {
  bindtextdomain(kTextDomain, folder.c_str());
  bind_textdomain_codeset(kTextDomain, "UTF-8");
  textdomain(kTextDomain);
}

std::string WithValue(std::string_view text, std::string_view value) {
  return WithValues(text, {std::string(value)});
}

std::string WithValues(std::string_view text,
                       const std::vector<std::string>& values) {
  std::string result;
  // A value is never searched for places of its own.
  for (const std::string& value : values) {
    const size_t at = text.find("%s");
    if (at == std::string_view::npos) break;
    result += text.substr(0, at);
    result += value;
    // Drops the place with the text before it, so the next search starts behind it: "%s to %s"
    // with a and b gives "a to b".
    text.remove_prefix(at + 2);
  }
  result += text;
  return result;
}

}  // namespace mozaru::platform
