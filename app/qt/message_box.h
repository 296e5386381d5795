#pragma once

#include <functional>
#include <string>

class QWidget;

namespace tilmo {

// Shows a message to the user; tests replace it with a recorder.
using MessageBoxFunction = std::function<void(const std::string& text, const std::string& caption)>;

// Asks the user a question; true for yes. Tests replace it with a recorder.
using QuestionFunction = std::function<bool(const std::string& text, const std::string& caption)>;

// A modal box with the caption, the text and an OK button, without an icon.
void ShowMessageBox(QWidget* parent, const std::string& text, const std::string& caption);

// A modal box with the caption, the text and Yes and No buttons, without an icon; No is the
// default and the answer when the box is closed.
bool AskYesNo(QWidget* parent, const std::string& text, const std::string& caption);

}  // namespace tilmo
