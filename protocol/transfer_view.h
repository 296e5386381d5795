#pragma once

#include <string>

namespace tilmo {

// What the transfer procedures need of a front end: the dialog and the command-line client
// each fill it in, tests record it.
class TransferView {
 public:
  virtual ~TransferView() = default;

  // A modal message with an OK button and no icon.
  virtual void ShowMessage(const std::string& text, const std::string& caption) = 0;
  virtual void SetProgressMax(int maximum) = 0;
  virtual void SetProgressPosition(int position) = 0;
  virtual void SetStatus(const std::string& text) = 0;
  // Lets pending window events run once, then returns.
  virtual void ProcessMessages() = 0;
};

}  // namespace tilmo
