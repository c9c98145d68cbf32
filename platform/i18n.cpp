#include "platform/i18n.h"

#include <sys/stat.h>

#include <clocale>

#include "platform/install_dirs.h"
#include "platform/program_folder.h"

namespace mozaru::platform {

void StartTranslations() {
  std::setlocale(LC_ALL, "");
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
  const size_t at = text.find("%s");
  if (at == std::string_view::npos) return std::string(text);
  std::string result(text.substr(0, at));
  result += value;
  result += text.substr(at + 2);
  return result;
}

}  // namespace mozaru::platform
