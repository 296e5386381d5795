// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/json_report.h"

#include <csignal>
#include <cstdint>
#include <cstdio>

#include "cli/exit_codes.h"
#include "cli/stage_words.h"

namespace tilmo::cli {

namespace {

// Turns download events, messages and final reports into JSON objects. JsonDisplay passes each
// call to the display it wraps and, until silenced, writes progress and messages to the shared
// JsonLines. ResultObject and FlashResultObject only build the closing object from a Report,
// leaving the writing to their caller. Values that are not known become null, so their keys stay
// present.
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
  // Zero-padded to eight digits: 0x1A2B prints as 0x00001A2B.
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
  return text;
}

JsonObject& TextOrNull(JsonObject& object, std::string_view name, const std::string& value) {
  return value.empty() ? object.Null(name) : object.Text(name, value);
}

// What the exit status says, as a word for scripts: "success", "no_connection", ...
JsonObject& Outcome(JsonObject& object, const Report& report) {
  // The word and the number come from the same status, so they cannot disagree.
  const int status = report.ExitStatus();
  return object.Text("outcome", std::string(ExitCodeName(status))).Integer("exit_status", status);
}

}  // namespace

void JsonDisplay::OnProgress(const ProgressEvent& event) {
  shown_.OnProgress(event);
  // Tested after the event is passed on: silencing stops the JSON lines here, while the wrapped
  // display decides for itself.
  if (silenced_) return;
  JsonObject object = Typed("progress", port_);
  object.Text("stage", StageName(event.stage));
  switch (event.kind) {
    case ProgressEvent::Kind::Stage:
      // pages_ is 0 until StreamStarted stores the total, so earlier stages report "pages":0.
      object.Integer("page", 0).Integer("pages", pages_);
      break;
    case ProgressEvent::Kind::StreamStarted:
      pages_ = event.pages;
      object.Integer("page", 0).Integer("pages", pages_);
      break;
    case ProgressEvent::Kind::PageSent:
      // event.page counts from 0 and the output from 1: page 11 is written as 12.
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
  // Writes no JSON line; the confirmed count appears in ResultObject.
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

JsonObject ResultObject(const std::optional<std::string>& port, const Report& report) {
  // A report without a download result falls back to a default DownloadResult, so the same keys
  // are written for a refusal.
  const DownloadResult done = report.result.value_or(DownloadResult{});
  JsonObject object = Typed("result", port);
  Outcome(object, report);
  object.Integer("pages_confirmed", done.pages_confirmed).Integer("pages", done.pages_total);
  // Through the agent: the pages the flash held already, which were not written.
  object.Integer("pages_equal", done.pages_equal);
  object.Bool("restarted", done.restarted);
  object.Bool("last_page_confirmed", done.last_page_confirmed).Decimal("seconds", report.seconds);
  // The proof: the image's CRC-32 and the calculator's of its flash, as hex text.
  object.Bool("verified", done.verified).Integer("attempts", done.attempts);
  // The image's CRC is shown once verified or once the calculator's CRC has arrived; the
  // calculator's own needs crc_received, so a verified download can still have a null
  // calculator_crc32.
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
  return TextOrNull(object, "cause", report.cause);
}

JsonObject FlashResultObject(const std::string& command, const std::string& port,
                             const Report& report) {
  JsonObject object;
  object.Text("type", "result").Text("command", command);
  TextOrNull(object, "port", port);
  Outcome(object, report).Integer("pages_read", report.pages_read);
  // A negative count means there is no comparison to report and becomes null; 0 is a real result,
  // no page differing.
  if (report.pages_differing >= 0) {
    object.Integer("pages_differing", report.pages_differing);
  } else {
    object.Null("pages_differing");
  }
  object.Decimal("seconds", report.seconds).Text("message", report.summary);
  return TextOrNull(object, "cause", report.cause);
}

}  // namespace tilmo::cli
