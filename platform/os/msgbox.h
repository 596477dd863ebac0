// The native message box for failures outside the pages: a GTK dialog when a display is
// present, standard error otherwise. Tests install a recorder instead.
#pragma once

#include <functional>
#include <string>

namespace zavropos::os {

// Shows the text under the title with one OK button and returns when it is closed. With a GTK
// main loop running on another thread the dialog runs there and this call waits for it.
void ShowMessageBox(const std::string& title, const std::string& text);

// Replaces the box for the rest of the process (nullptr restores it). Thread-safe; for tests.
void SetMessageBoxForTest(std::function<void(const std::string&, const std::string&)> box);

}  // namespace zavropos::os
