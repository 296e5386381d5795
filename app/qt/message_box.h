// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <functional>
#include <string>

class QWidget;

namespace tilmo {

// Shows a message to the user; tests replace it with a recorder.
using MessageBoxFunction = std::function<void(const std::string& text, const std::string& caption)>;

// A modal box with the caption, the text and an OK button, without an icon.
void ShowMessageBox(QWidget* parent, const std::string& text, const std::string& caption);

}  // namespace tilmo
