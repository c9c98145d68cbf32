// Linked into a test program whose tests check the texts that the programs
// translate: before the first test, the program takes its locale from the
// environment (ctest sets LC_ALL=ja_JP.UTF-8 for it) and reads the build's
// catalogues, as each program does at its start.
#include <gtest/gtest.h>
#include <libintl.h>

#include <clocale>
#include <cstdlib>

#include "platform/i18n.h"

namespace {

class Translations : public testing::Environment {
 public:
  void SetUp() override {
    if (std::setlocale(LC_ALL, "") == nullptr) {
      const char* wanted = std::getenv("LC_ALL");
      FAIL() << "the locale " << (wanted != nullptr ? wanted : "(unset)")
             << " is not on this machine; scripts/setup generates it";
    }
    std::setlocale(LC_NUMERIC, "C");
    mozaru::platform::BindTranslations(MOZARU_LOCALE_DIR);
    // gettext reads a catalogue at its first lookup. Read it now, while the
    // build folder can be read: a test's child that gives up root for
    // nobody may not reach it later (under a folder only root may enter, as
    // mktemp -d makes one), and would then see the English texts.
    static_cast<void>(gettext(""));
  }
};

[[maybe_unused]] testing::Environment* const kTranslations =
    testing::AddGlobalTestEnvironment(new Translations);

}  // namespace
