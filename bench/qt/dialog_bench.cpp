// SPDX-License-Identifier: GPL-2.0-or-later
// The Download dialog under load, for scripts/bench.sh; a plain program, not a test. Each mode
// prints one line of key=value figures on standard output:
//
//   dialog_bench download CONNECTION IMAGE  a download as the user starts it (pick the
//                                           connection, browse for the file, press Download):
//                                           seconds from the press to the end, the process's
//                                           processor seconds meanwhile, ok=1 on "sent in"
//   dialog_bench idle SECONDS               the dialog shown and left alone, its list refreshed
//                                           by its own timer: processor seconds used
//   dialog_bench refresh COUNT              COUNT refreshes of the connection list as the timer
//                                           does them: each one's seconds and processor seconds
//
// Messages the dialog would show in a box go to standard error instead.
#include <sys/resource.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "app/qt/form1.h"

namespace {

using Clock = std::chrono::steady_clock;

double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return now.tv_sec + now.tv_nsec / 1e9;
}

double Since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

int Usage() {
  std::fprintf(stderr,
               "usage: dialog_bench download CONNECTION IMAGE | idle SECONDS | refresh COUNT\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string mode = argv[1];
  QApplication app(argc, argv);
  QTemporaryDir settings_dir;
  if (!settings_dir.isValid()) return 1;

  tilmo::FormDeps deps;
  deps.settings = {settings_dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat};
  int messages = 0;
  deps.show_message = [&messages](const std::string& text, const std::string& caption) {
    ++messages;
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  };
  const QString image = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
  deps.choose_file = [&image](QFileDialog&) { return std::optional<QString>(image); };
  tilmo::TForm1 form(std::move(deps));
  form.show();

  if (mode == "download" && argc == 4) {
    // What the first tick would do a second from now.
    form.Timer1Timer();
    const int index = form.ComboBox1->findText(QString::fromLocal8Bit(argv[2]));
    if (index < 0) {
      std::fprintf(stderr, "dialog_bench: %s is not listed\n", argv[2]);
      return 1;
    }
    form.ComboBox1->setCurrentIndex(index);
    form.Button14Click();
    const double cpu = ProcessCpuSeconds();
    const auto start = Clock::now();
    form.Button15->click();  // returns when the download has ended
    const double took = Since(start);
    const double used = ProcessCpuSeconds() - cpu;
    const bool ok = messages == 0 && form.Label33->text().startsWith(QStringLiteral("sent in"));
    std::printf("download_s=%.6f cpu_s=%.6f ok=%d status=\"%s\"\n", took, used, ok ? 1 : 0,
                qPrintable(form.Label33->text()));
    return ok ? 0 : 1;
  }
  if (mode == "idle" && argc == 3) {
    const int seconds = std::atoi(argv[2]);
    if (seconds <= 0) return Usage();
    const double cpu = ProcessCpuSeconds();
    const auto start = Clock::now();
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    QApplication::exec();
    const double took = Since(start);
    std::printf("idle_s=%.6f cpu_s=%.6f\n", took, ProcessCpuSeconds() - cpu);
    return 0;
  }
  if (mode == "refresh" && argc == 3) {
    const int count = std::atoi(argv[2]);
    if (count <= 0) return Usage();
    form.Timer1->stop();
    std::string walls;
    std::string cpus;
    for (int i = 0; i < count; ++i) {
      const double cpu = ThreadCpuSeconds();
      const auto start = Clock::now();
      form.Timer1Timer();
      const double took = Since(start);
      walls += (i ? "," : "") + std::to_string(took);
      cpus += (i ? "," : "") + std::to_string(ThreadCpuSeconds() - cpu);
    }
    std::printf("refresh_s=%s cpu_s=%s listed=%d\n", walls.c_str(), cpus.c_str(),
                form.ComboBox1->count());
    return 0;
  }
  return Usage();
}
