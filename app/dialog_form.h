// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <utility>

#include "app/dialog_logic.h"
#include "app/download_view.h"

namespace tilmo {

// What both forms are apart from their drawing: the view the dialog logic draws on, the logic
// itself, and what it gives the form under its designed names.
class DialogForm : public DownloadView {
 public:
  DialogForm(const DialogForm&) = delete;
  DialogForm& operator=(const DialogForm&) = delete;

  // The channel of the running download, or none.
  const TIOObject* IO() const { return logic_.IO(); }
  bool Busy() const { return logic_.Busy(); }
  // False until the first refresh has applied the saved connection.
  bool PortRestored = false;

  void ComboBox1Change() { logic_.ComboBox1Change(); }

 protected:
  explicit DialogForm(DownloadDeps deps) : logic_(*this, std::move(deps)) {}
  ~DialogForm() override = default;

  DialogLogic logic_;
};

}  // namespace tilmo
