// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/qt/message_box.h"

#include <QMessageBox>
#include <QString>

namespace tilmo {

// Blocks in exec until the user closes the box; both texts are decoded from the system's local
// 8-bit encoding.
void ShowMessageBox(QWidget* parent, const std::string& text, const std::string& caption) {
  QMessageBox box(QMessageBox::NoIcon, QString::fromLocal8Bit(caption),
                  QString::fromLocal8Bit(text), QMessageBox::Ok, parent);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

}  // namespace tilmo
