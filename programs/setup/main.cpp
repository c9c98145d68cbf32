// The installer: one window that copies the saver into the user's data
// folder. It reads no command-line arguments.
#include "forms/setup_form.h"
#include "platform/gtk/app.h"

int main() {
  // Non-unique: a second installer started by a double click is a program
  // of its own, not a request to an installer already running.
  auto application =
      mozaru::platform::CreateApplication(mozaru::setup::kApplicationTitle);
  mozaru::setup::TForm1 Form1;
  return application->run(Form1);
}
