#pragma once

#include <string>
#include <vector>

#include "protocol/transfer_view.h"

namespace tilmo {

// The five controls that a download disables, in the order it disables them.
enum class Control { ComboBox1, Button1, Button14, Button15, ComboBox4 };

// What the Download command needs of the screen, beyond what the transfer reports.
class DownloadView : public TransferView {
 public:
  virtual void SetControlEnabled(Control control, bool enabled) = 0;
  // The connection name (text of ComboBox1) and the image file name (text of ComboBox4).
  virtual std::string ConnectionText() = 0;
  virtual std::string FileText() = 0;
  // The recent-file list: the items of ComboBox4, most recent last.
  virtual std::vector<std::string> RecentFiles() = 0;
  virtual void RemoveRecentFile(int index) = 0;
  virtual void AppendRecentFile(const std::string& name) = 0;
};

}  // namespace tilmo
