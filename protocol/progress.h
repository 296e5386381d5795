// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

namespace tilmo {

enum class DownloadStage { Connecting, Preparing, Uploading, Starting, Streaming };

// One step of a download as it happens. The procedure knows no screen: each front end turns
// these into its own display.
struct ProgressEvent {
  enum class Kind {
    Stage,          // a stage begins
    StreamStarted,  // the loader's first byte arrived: pages is the page count
    PageSent,       // page `page` of `pages` went out (again, when resend is set)
  };
  Kind kind = Kind::Stage;
  DownloadStage stage = DownloadStage::Connecting;
  int page = 0;
  int pages = 0;
  bool resend = false;
};

class DownloadProgress {
 public:
  virtual ~DownloadProgress() = default;
  virtual void OnProgress(const ProgressEvent& event) = 0;
};

// The events, as every step of a download tells them.
inline void ReportStage(DownloadProgress& progress, DownloadStage stage) {
  progress.OnProgress({ProgressEvent::Kind::Stage, stage, 0, 0, false});
}
inline void ReportStreamStarted(DownloadProgress& progress, int pages) {
  progress.OnProgress(
      {ProgressEvent::Kind::StreamStarted, DownloadStage::Streaming, 0, pages, false});
}
inline void ReportPageSent(DownloadProgress& progress, int page, int pages, bool resend) {
  progress.OnProgress(
      {ProgressEvent::Kind::PageSent, DownloadStage::Streaming, page, pages, resend});
}

// For callers that want no progress.
class NoProgress final : public DownloadProgress {
 public:
  void OnProgress(const ProgressEvent&) override {}
};

}  // namespace tilmo
