// The texts that the settings dialog and the installer show, read from
// their widgets and message boxes on a private X server, in each locale:
// under Japanese exactly the system's own texts, under any other English.
#include <glib.h>
#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/container.h>
#include <gtkmm/label.h>
#include <gtkmm/messagedialog.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "forms/settei_form.h"
#include "forms/settings_file.h"
#include "forms/setup_form.h"
#include "forms/user_file.h"
#include "platform/folders.h"
#include "platform/gtk/app.h"
#include "platform/i18n.h"
#include "tests/support/files.h"
#include "tests/support/x_server.h"

namespace mozaru::e2e {
namespace {

namespace fs = std::filesystem;

// What one language shows. Controls are named as in the forms' designs;
// "title" is the window's caption.
struct Language {
  const char* locale;
  std::map<std::string, std::string> dialog;
  std::map<std::string, std::string> installer;
  std::string installed;
  std::string not_installed;
  // The dialog's two error texts, with the path in place of %s.
  std::string cannot_create;
  std::string cannot_write;
  // The note once the puzzle is not to start by itself.
  std::string not_by_itself;
};

void PrintTo(const Language& language, std::ostream* out) {
  *out << language.locale;
}

const std::map<std::string, std::string> kJapaneseDialog = {
    {"title", "もざるセーバーの設定"},
    {"Label1", "漢字パネルの停止時間"},
    {"Label2", "四字熟語の追加"},
    {"Label3", "大"},
    {"Label4", "小"},
    {"Label5",
     "下の「追加」ボタンを押して表示されるテキストエディタで「四字熟語」、"
     "「その意味」、「その読み」、「四字熟語」、「その意味」、「その読み」、"
     "・・・の順に各行に入力してください。\n"
     "「意味」・「読み」は省略可能です。その場合はその行は空白にしてください。"
     "\n"
     "入力が終わったら上書き保存してテキストエディタを閉じてください。"},
    {"CheckBox1", "最初から熟語を色分けする"},
    {"Button1", "追加"},
    {"CheckBox2", "追加した熟語のみ表示する"},
    {"CheckBox3", "操作がないとき自動で起動する"},
    {"CheckBox4", "すべての画面にパズルを表示する"},
    {"CheckBox5", "画面に合わせて表示する"},
    {"IdleNote", ""},
    {"SpinEdit1Label", "待ち時間（分）："},
};

const std::map<std::string, std::string> kEnglishDialog = {
    {"title", "Mozaru Saver Settings"},
    {"Label1", "Pause between tile moves"},
    {"Label2", "Idioms of your own"},
    {"Label3", "+"},
    {"Label4", "−"},
    {"Label5",
     "Press the “Add” button below and type, in the text editor that opens, "
     "one line each: an idiom, its meaning, its reading, the next idiom, its "
     "meaning, its reading, and so on.\n"
     "The meaning and the reading may be left out; leave their lines empty "
     "then.\n"
     "When you are done, save the file and close the text editor."},
    {"CheckBox1", "Colour tiles by idiom"},
    {"Button1", "Add"},
    {"CheckBox2", "Only your own idioms"},
    {"CheckBox3", "Start the puzzle by itself when idle"},
    {"CheckBox4", "A puzzle on every screen"},
    {"CheckBox5", "Fit the puzzle to the screen"},
    {"IdleNote", ""},
    {"SpinEdit1Label", "Wait in minutes:"},
};

const Language kJapanese = {
    "ja_JP.UTF-8",
    kJapaneseDialog,
    {{"title", "もざるセーバーのインストール"},
     {"Label1",
      "もざるセーバーのインストールを開始します。\n"
      "「インストール」ボタンを押してください。"},
     {"ButtonInst", "インストール"},
     {"ButtonCancel", "キャンセル"}},
    "もざるセーバーをインストールしました。\n"
    "「コントロールパネル」－「画面」－「スクリーンセーバー」で\n"
    "「もざるセーバー」 を設定してください。",
    "もざるセーバーのインストールに失敗しました。",
    "ファイル /no/such/folder/jukugo.txt を作成できません",
    "/no/such/folder/Data.ini に書き込めません",
    "パズルは自動では起動しません。",
};

Language English(const char* locale) {
  return {locale,
          kEnglishDialog,
          {{"title", "Install Mozaru Saver"},
           {"Label1",
            "This installs Mozaru Saver for you.\n"
            "Press the “Install” button."},
           {"ButtonInst", "Install"},
           {"ButtonCancel", "Cancel"}},
          "Mozaru Saver has been installed.\n"
          "Choose “Mozaru Saver” in the screen saver settings\n"
          "of your desktop.",
          "Mozaru Saver could not be installed.",
          "Cannot create the file /no/such/folder/jukugo.txt",
          "Cannot write to /no/such/folder/Data.ini",
          "The puzzle does not start by itself."};
}

// The texts of a window's named controls: a label's text, a button's
// label. GTK's own parts (a button's inner label) keep GTK's names.
void Collect(Gtk::Widget& widget, std::map<std::string, std::string>& texts) {
  const std::string name = widget.get_name();
  if (!name.starts_with("Gtk")) {
    if (auto* button = dynamic_cast<Gtk::Button*>(&widget)) {
      texts[name] = button->get_label();
      return;
    }
    if (auto* label = dynamic_cast<Gtk::Label*>(&widget)) {
      texts[name] = label->get_text();
    }
  }
  if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
    for (Gtk::Widget* child : container->get_children()) {
      Collect(*child, texts);
    }
  }
}

std::map<std::string, std::string> TextsOf(Gtk::Window& window) {
  std::map<std::string, std::string> texts;
  for (Gtk::Widget* child : window.get_children()) Collect(*child, texts);
  texts["title"] = window.get_title();
  return texts;
}

// The window's control of that name, as a T, or nullptr.
template <typename T>
T* Find(Gtk::Window& window, const std::string& name) {
  std::vector<Gtk::Widget*> widgets = window.get_children();
  while (!widgets.empty()) {
    Gtk::Widget* widget = widgets.back();
    widgets.pop_back();
    if (widget->get_name() == name) return dynamic_cast<T*>(widget);
    if (auto* container = dynamic_cast<Gtk::Container*>(widget)) {
      for (Gtk::Widget* child : container->get_children()) {
        widgets.push_back(child);
      }
    }
  }
  return nullptr;
}

// Presses the installer's "install" button and gives the text of the
// message box it shows, which it acknowledges.
std::string MessageAfterInstall(setup::TForm1& form) {
  auto* install = Find<Gtk::Button>(form, "ButtonInst");
  if (install == nullptr) {
    ADD_FAILURE() << "no install button";
    return {};
  }
  // The box runs a loop of its own until it is answered; this answers it
  // from inside that loop once it shows.
  std::string text;
  const guint answer = g_timeout_add(
      20,
      [](gpointer data) -> gboolean {
        for (GList* window = gtk_window_list_toplevels(); window != nullptr;
             window = window->next) {
          if (!GTK_IS_MESSAGE_DIALOG(window->data) ||
              !gtk_widget_get_visible(GTK_WIDGET(window->data))) {
            continue;
          }
          gchar* shown = nullptr;
          g_object_get(window->data, "text", &shown, nullptr);
          *static_cast<std::string*>(data) = shown != nullptr ? shown : "";
          g_free(shown);
          gtk_dialog_response(GTK_DIALOG(window->data), GTK_RESPONSE_OK);
          return G_SOURCE_REMOVE;
        }
        return G_SOURCE_CONTINUE;
      },
      &text);
  install->clicked();
  if (text.empty()) g_source_remove(answer);
  return text;
}

class DialogTextsTest : public ::testing::TestWithParam<Language> {
 protected:
  static void SetUpTestSuite() {
    server_ = new XServer(1024, 768);
    for (const auto& [name, value] : server_->ClientEnvironment()) {
      setenv(name.c_str(), value.c_str(), 1);
    }
    // LANGUAGE would override each case's locale.
    unsetenv("LANGUAGE");
    root_ = new fs::path(test::MakeTempFolder("dialog_texts."));
    // Nothing of the machine's: no desktop's applications, no home.
    setenv("HOME", (*root_ / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (*root_ / "config").c_str(), 1);
    setenv("XDG_DATA_DIRS", (*root_ / "share").c_str(), 1);
    // The installer installs what lies beside its program, which is this
    // test's: a saver and its settings program that only need copying.
    const std::string beside = setup::InstallerFolder();
    test::WriteFile(beside + "もざるセーバー.scr", "#!/bin/sh\n",
                    fs::perms(0755));
    test::WriteFile(beside + "mozaru-settings", "#!/bin/sh\n", fs::perms(0755));
    platform::BindTranslations(MOZARU_LOCALE_DIR);
    application_ =
        new Glib::RefPtr<Gtk::Application>(platform::CreateApplication("test"));
  }
  static void TearDownTestSuite() {
    delete application_;
    fs::remove_all(*root_);
    delete root_;
    delete server_;
  }

  void SetUp() override {
    ASSERT_NE(std::setlocale(LC_ALL, GetParam().locale), nullptr)
        << GetParam().locale << " is not on this machine; scripts/setup "
        << "generates it";
  }
  void TearDown() override { std::setlocale(LC_ALL, "C"); }

  static XServer* server_;
  static fs::path* root_;
  static Glib::RefPtr<Gtk::Application>* application_;
};

XServer* DialogTextsTest::server_ = nullptr;
fs::path* DialogTextsTest::root_ = nullptr;
Glib::RefPtr<Gtk::Application>* DialogTextsTest::application_ = nullptr;

TEST_P(DialogTextsTest, SettingsDialogShowsItsTexts) {
  TSetteiForm form(96);
  EXPECT_EQ(TextsOf(form), GetParam().dialog);
  // The note follows the switch, and says what it means in the language.
  auto* start = Find<Gtk::CheckButton>(form, "CheckBox3");
  auto* note = Find<Gtk::Label>(form, "IdleNote");
  ASSERT_NE(start, nullptr);
  ASSERT_NE(note, nullptr);
  start->set_active(false);
  EXPECT_EQ(note->get_text(), GetParam().not_by_itself);
  // The errors the dialog shows in its error box.
  EXPECT_EQ(CreateFileIfMissing("/no/such/folder/jukugo.txt").message(),
            GetParam().cannot_create);
  EXPECT_EQ(SaveSettings("/no/such/folder/Data.ini", {}).message(),
            GetParam().cannot_write);
}

TEST_P(DialogTextsTest, InstallerShowsItsTextsAndBothMessages) {
  {
    setup::TForm1 form;
    EXPECT_EQ(TextsOf(form), GetParam().installer);
    setenv("XDG_DATA_HOME", (*root_ / "data").c_str(), 1);
    EXPECT_EQ(MessageAfterInstall(form), GetParam().installed);
    EXPECT_TRUE(fs::exists(*root_ / "data/mozaru-saver/もざるセーバー.scr"));
  }
  {
    setup::TForm1 form;
    // A data folder below a regular file cannot be made.
    test::WriteFile(*root_ / "blocker", "a file");
    setenv("XDG_DATA_HOME", (*root_ / "blocker/data").c_str(), 1);
    EXPECT_EQ(MessageAfterInstall(form), GetParam().not_installed);
  }
}

INSTANTIATE_TEST_SUITE_P(Locales, DialogTextsTest,
                         ::testing::Values(kJapanese, English("en_US.UTF-8"),
                                           English("C")),
                         [](const ::testing::TestParamInfo<Language>& param) {
                           const std::string locale = param.param.locale;
                           return locale == "C" ? std::string("C")
                                                : locale.substr(0, 5);
                         });

}  // namespace
}  // namespace mozaru::e2e
