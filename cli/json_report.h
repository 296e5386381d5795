// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <optional>
#include <string>

#include "cli/download_display.h"
#include "cli/json_lines.h"
#include "cli/report.h"

namespace tilmo::cli {

// A download's events and messages as JSON lines, each with its port, passed on to the
// display the user sees as well:
//   {"type":"progress","port":"CV01","stage":"streaming","page":12,"pages":512,"resend":false}
//   {"type":"message","port":"CV01","caption":"Error","text":"timeout waiting for ACK"}
// Stages are connecting, preparing, uploading, starting and streaming; `page` counts the pages
// that went out, from 1, and is 0 before the first.
class JsonDisplay final : public DownloadDisplay {
 public:
  JsonDisplay(JsonLines& lines, std::string port, DownloadDisplay& shown)
      : lines_(lines), port_(std::move(port)), shown_(shown) {}

  void OnProgress(const ProgressEvent& event) override;
  void ShowMessage(const OutcomeMessage& message) override;
  void ShowConfirmed(int pages_confirmed, int pages_total) override;
  void FinishProgress() override { shown_.FinishProgress(); }
  void Silence() override;

 private:
  JsonLines& lines_;
  std::string port_;
  DownloadDisplay& shown_;
  bool silenced_ = false;
  int pages_ = 0;
};

// The last line for a port: {"type":"result","port":..,"outcome":..,"exit_status":..,
// "pages_confirmed":..,"pages":..,"restarted":..,"seconds":..,"message":..,"cause":..}.
// No port (null) for a refusal before any port was opened.
JsonObject ResultObject(const std::optional<std::string>& port, const Report& report);

// The last line of `read` and `verify`: {"type":"result","command":..,"port":..,"outcome":..,
// "exit_status":..,"pages_read":..,"pages_differing":..,"seconds":..,"message":..,"cause":..}.
// No port (null) for a refusal before any port was opened.
JsonObject FlashResultObject(const std::string& command, const std::string& port,
                             const Report& report);

// A message of the client's before any port was opened (the image refused), with port null.
JsonObject MessageObject(const std::optional<std::string>& port, const OutcomeMessage& message);

}  // namespace tilmo::cli
