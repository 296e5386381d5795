// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/json_report.h"

#include <csignal>
#include <cstdint>
#include <cstdio>

#include "cli/exit_codes.h"

namespace tilmo::cli {

namespace {

const char* StageName(DownloadStage stage) {
  switch (stage) {
    case DownloadStage::Connecting:
      return "connecting";
    case DownloadStage::Preparing:
      return "preparing";
    case DownloadStage::Uploading:
      return "uploading";
    case DownloadStage::Starting:
      return "starting";
    case DownloadStage::Streaming:
      return "streaming";
  }
  return "unknown";
}

JsonObject Typed(const char* type, const std::optional<std::string>& port) {
  JsonObject object;
  object.Text("type", type);
  if (port) {
    object.Text("port", *port);
  } else {
    object.Null("port");
  }
  return object;
}

// A CRC-32 as the client prints it.
std::string HexWord(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
  return text;
}

}  // namespace

void JsonDisplay::OnProgress(const ProgressEvent& event) {
  shown_.OnProgress(event);
  if (silenced_) return;
  JsonObject object = Typed("progress", port_);
  object.Text("stage", StageName(event.stage));
  switch (event.kind) {
    case ProgressEvent::Kind::Stage:
      object.Integer("page", 0).Integer("pages", pages_);
      break;
    case ProgressEvent::Kind::StreamStarted:
      pages_ = event.pages;
      object.Integer("page", 0).Integer("pages", pages_);
      break;
    case ProgressEvent::Kind::PageSent:
      object.Integer("page", event.page + 1).Integer("pages", event.pages);
      object.Bool("resend", event.resend);
      break;
  }
  lines_.Write(object);
}

void JsonDisplay::ShowMessage(const OutcomeMessage& message) {
  shown_.ShowMessage(message);
  if (!silenced_) lines_.Write(MessageObject(port_, message));
}

void JsonDisplay::ShowConfirmed(int pages_confirmed, int pages_total) {
  shown_.ShowConfirmed(pages_confirmed, pages_total);
}

void JsonDisplay::Silence() {
  shown_.Silence();
  silenced_ = true;
}

JsonObject MessageObject(const std::optional<std::string>& port, const OutcomeMessage& message) {
  JsonObject object = Typed("message", port);
  object.Text("caption", message.caption).Text("text", message.text);
  return object;
}

JsonObject ResultObject(const std::optional<std::string>& port, const PortReport& report) {
  const DownloadResult done = report.result.value_or(DownloadResult{});
  JsonObject object = Typed("result", port);
  object.Text("outcome", OutcomeName(report.code)).Integer("exit_status", report.code);
  object.Integer("pages_confirmed", done.pages_confirmed).Integer("pages", done.pages_total);
  object.Bool("restarted", done.restarted);
  object.Bool("last_page_confirmed", done.last_page_confirmed).Decimal("seconds", report.seconds);
  // The verifying loader's proof: the image's CRC-32 and the calculator's, as hex text.
  object.Bool("verified", done.verified).Integer("attempts", done.attempts);
  if (done.verified || done.crc_received) {
    object.Text("image_crc32", HexWord(done.image_crc));
  } else {
    object.Null("image_crc32");
  }
  if (done.crc_received) {
    object.Text("calculator_crc32", HexWord(done.device_crc));
  } else {
    object.Null("calculator_crc32");
  }
  object.Text("message", report.summary);
  if (report.cause.empty()) {
    object.Null("cause");
  } else {
    object.Text("cause", report.cause);
  }
  return object;
}

std::string OutcomeName(int exit_status) {
  return std::string(ExitCodeName(exit_status));
}

}  // namespace tilmo::cli
