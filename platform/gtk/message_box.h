#pragma once

#include <gtk/gtk.h>

#include <string>

// The program's message boxes, on GTK's C interface so that programs
// without gtkmm windows can show them too.
namespace mozaru::platform {

// The standard error box: a stop icon, one OK button, the application title
// as caption and the message with a full stop. Opens the toolkit first when
// the program has only opened the display so far.
void ShowErrorBox(GtkWindow* parent, const std::string& message);

// A modal message box with one OK button and the application title.
void ShowMessageBox(GtkWindow* parent, const std::string& message);

// Hands an event that none of the program's own GDK windows wants to the
// toolkit once a message box has opened it (the box's windows need their
// events); before that there is nothing to hand it to.
void PassToToolkit(GdkEvent* event);

// Errors raised inside event handlers go to the error box and the program
// goes on.
void ReportHandlerErrorsInErrorBox();

}  // namespace mozaru::platform
