// SPDX-License-Identifier: GPL-2.0-or-later
// Whole downloads by the client into the virtual calculator, served in this process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "channel/io_object.h"
#include "cli/exit_codes.h"
#include "cli/result_lines.h"
#include "sim/pipe_server.h"
#include "sim/virtual_calculator.h"
#include "tests/cli/client_fixture.h"

namespace tilmo::cli {
namespace {

using namespace std::chrono_literals;
using test::ClientDownload;
using test::ReadText;
using test::Result;
using test::RunCli;
using test::WriteText;

std::string Image(std::size_t length) {
  std::string bytes(length, '\0');
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>(i * 7 + i / 256);
  return bytes;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

bool IsElapsedLine(const std::string& line) {
  const std::string head = "sent in ", tail = " seconds";
  if (line.size() <= head.size() + tail.size() || line.rfind(head, 0) != 0 ||
      line.substr(line.size() - tail.size()) != tail) {
    return false;
  }
  const std::string number = line.substr(head.size(), line.size() - head.size() - tail.size());
  return number.find_first_not_of("0123456789") == std::string::npos;
}

// "verified: CRC-32 0x1A2B3C4D of N pages; N written, 0 already equal": every page of a new
// image written, and the CRC-32 in eight upper-case hex digits.
bool IsVerifiedLine(const std::string& line, const std::string& pages) {
  const std::string head = "verified: CRC-32 0x";
  const std::string tail = " of " + pages + " pages; " + pages + " written, 0 already equal";
  if (line.size() != head.size() + 8 + tail.size() || line.rfind(head, 0) != 0 ||
      line.substr(head.size() + 8) != tail) {
    return false;
  }
  const std::string digits = line.substr(head.size(), 8);
  return digits.find_first_not_of("0123456789ABCDEF") == std::string::npos;
}

// One calculator's result line among several: "sent in N seconds; verified: ..." of a whole
// image written.
bool IsVerifiedResult(const std::string& line) {
  const std::size_t end = line.find("; ");
  return end != std::string::npos && IsElapsedLine(line.substr(0, end)) &&
         IsVerifiedLine(line.substr(end + 2), "512");
}

class ClientIntoCalculator : public ClientDownload {
 protected:
  std::string FlashStart(std::size_t length) const {
    const auto flash = calculator_->Flash();
    return {flash.begin(), flash.begin() + static_cast<std::ptrdiff_t>(length)};
  }
  void Serve(sim::Options options = {}) {
    server_.reset();
    calculator_ = std::make_unique<sim::VirtualCalculator>(std::move(options));
    server_ = std::make_unique<sim::PipeServer>(*calculator_, "CV01");
  }
  std::unique_ptr<sim::VirtualCalculator> calculator_;
  std::unique_ptr<sim::PipeServer> server_;
};

TEST_F(ClientIntoCalculator, ImagesShortOfTheLoadersPagesSayTheCalculatorWasNotRestarted) {
  const struct {
    std::size_t length;
    bool restarted;
  } cases[] = {{1000, false}, {131072, true}};
  for (const auto& c : cases) {
    Serve();
    const std::string image = Image(c.length);
    WriteText(image_, image);
    const Result result =
        RunCli({"download", "--quiet", "--partial", "--port", "CV01", image_.c_str()});
    EXPECT_EQ(result.code, kExitSuccess) << result.err;
    const auto lines = Lines(result.out);
    ASSERT_EQ(lines.size(), c.restarted ? 2u : 3u) << result.out;
    EXPECT_TRUE(IsElapsedLine(lines[0])) << lines[0];
    if (!c.restarted) {
      EXPECT_EQ(lines[1], NotRestartedText(4));
    }
    const std::string pages = c.restarted ? "512" : "4";
    EXPECT_TRUE(IsVerifiedLine(lines.back(), pages)) << lines.back();
    EXPECT_EQ(result.err, "");
    const auto summary = server_->WaitForSession(5s);
    ASSERT_TRUE(summary.has_value());
    // Bit 1 set: the calculator starts the image at its resets.
    EXPECT_EQ((summary->nvm_bits & 2) != 0, c.restarted);
    EXPECT_EQ(FlashStart(c.length), image);
  }
}

// The last progress line of a full image reads 512/512: every page answered.
TEST_F(ClientIntoCalculator, TheProgressEndsAtTheLastPage) {
  for (const std::size_t length : {131072u, 1000u}) {
    Serve();
    WriteText(image_, Image(length));
    const Result result = RunCli({"download", "--partial", "--port", "CV01", image_.c_str()});
    EXPECT_EQ(result.code, kExitSuccess) << result.err;
    const std::string last = length == 131072 ? "512/512 pages  128/128 KiB" : "4/4 pages  1/1 KiB";
    const auto lines = Lines(result.err);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind(last, 0), 0u) << result.err;
    ASSERT_TRUE(server_->WaitForSession(5s).has_value());
  }
}

// With the page loader, whose replies count the pages.
TEST_F(ClientIntoCalculator, ALostLineIsExplainedBeforeTheMessage) {
  sim::Options options;
  options.faults = {{.kind = sim::FaultKind::HangupAfterPage, .index = 100}};
  Serve(std::move(options));
  WriteText(image_, Image(131072));
  const Result result =
      RunCli({"download", "--classic", "--quiet", "--port", "CV01", image_.c_str()});
  EXPECT_EQ(result.code, kExitStreamFailed);
  const auto lines = Lines(result.err);
  ASSERT_EQ(lines.size(), 3u) << result.err;
  EXPECT_EQ(lines[2].rfind("Error: ", 0), 0u) << result.err;
  // Whichever the host met first: the hang-up on a read, or the next page's write; the
  // hang-up before what the calculator holds.
  const std::string why =
      " before the calculator's reply came: check the cable and that the device or the emulator "
      "is still there";
  const std::string hung_up = "tilmo-cli: " + DescribeChannelEnd({ChannelEnd::HungUp, 0}) + why;
  const std::string write_failed =
      "tilmo-cli: " + DescribeChannelEnd({ChannelEnd::WriteFailed, EPIPE}) + why;
  EXPECT_TRUE(lines[0] == hung_up || lines[0] == write_failed) << lines[0];
  EXPECT_EQ(lines[1], "tilmo-cli: " + PagesWrittenText(101, 512));
  EXPECT_EQ(result.out, "");
}

// The image passes the checks but another program holds it: it is read before anything goes to
// the calculator, so the refusal comes with the calculator untouched, not running a loader.
TEST_F(ClientIntoCalculator, AnImageHeldElsewhereIsRefusedBeforeAnythingIsSent) {
  Serve();
  const std::string image = Image(131072);
  WriteText(image_, image);
  const int holder = ::open(image_.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
  const Result result = RunCli({"download", "--quiet", "--port", "CV01", image_.c_str()});
  ::close(holder);
  EXPECT_EQ(result.code, kExitFileOpenError);
  EXPECT_EQ(result.err, "tilmo-cli: Cannot open file \"" +
                            std::filesystem::absolute(image_).string() +
                            "\". The file is in use by another program. Nothing was sent to the "
                            "calculator.\n");
  EXPECT_EQ(result.out, "");
  EXPECT_NE(FlashStart(image.size()), image);
}

TEST_F(ClientIntoCalculator, AStopMidStreamSaysWhatTheCalculatorHolds) {
  Serve();
  const std::string image = Image(131072);
  WriteText(image_, image);
  const std::string trace = dir_ + "/trace.txt";
  // The client's own progress lines tell when a tenth of the pages has gone out: the second
  // one comes after the first tenth.
  std::ostringstream out, err;
  const auto stop = [&err] {
    const std::string text = err.str();
    const std::size_t first = text.find("/512 pages");
    return first != std::string::npos && text.find("/512 pages", first + 1) != std::string::npos
               ? SIGTERM
               : 0;
  };
  const char* args[] = {"tilmo-cli", "download", "--trace",     trace.c_str(),
                        "--port",    "CV01",     image_.c_str()};
  const auto start = std::chrono::steady_clock::now();
  const int code = RunClient(7, args, out, err, false, stop);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  EXPECT_EQ(code, 143);
  EXPECT_EQ(out.str(), "");

  const auto lines = Lines(err.str());
  ASSERT_FALSE(lines.empty());
  const std::string& report = lines.back();
  const std::string head = "tilmo-cli: stopped by SIGTERM: ";
  const std::string tail =
      " of 512 pages written; the calculator holds an incomplete system: run the download again";
  ASSERT_EQ(report.rfind(head, 0), 0u) << err.str();
  ASSERT_GT(report.size(), head.size() + tail.size());
  EXPECT_EQ(report.substr(report.size() - tail.size()), tail);
  const int confirmed = std::stoi(report.substr(head.size()));
  EXPECT_GE(confirmed, 50);
  EXPECT_LT(confirmed, 512);
  // No time-out of the closed line before the report: the stop is the whole story.
  for (const std::string& line : lines) EXPECT_EQ(line.find("Error"), std::string::npos) << line;

  const auto summary = server_->WaitForSession(5s);
  ASSERT_TRUE(summary.has_value());
  EXPECT_EQ(summary->ended_by, sim::SessionEnd::Closed);
  EXPECT_EQ(FlashStart(static_cast<std::size_t>(confirmed) * 256),
            image.substr(0, static_cast<std::size_t>(confirmed) * 256));

  const auto trace_lines = Lines(ReadText(trace));
  ASSERT_GE(trace_lines.size(), 2u);
  EXPECT_EQ(trace_lines.back(), "closed: the connection was closed");
  bool noted = false;
  for (const std::string& line : trace_lines) noted = noted || line == "# stopped by SIGTERM";
  EXPECT_TRUE(noted);
}

// Several virtual calculators, each on its own emulator pipe CV01, CV02, ...
class ClientIntoCalculators : public ClientDownload {
 protected:
  // Serves one calculator per entry, with that entry's options.
  void Serve(std::vector<sim::Options> options) {
    for (std::size_t i = 0; i < options.size(); ++i) {
      names_.push_back("CV0" + std::to_string(i + 1));
      calculators_.push_back(std::make_unique<sim::VirtualCalculator>(std::move(options[i])));
      servers_.push_back(std::make_unique<sim::PipeServer>(*calculators_.back(), names_.back()));
    }
  }
  std::vector<const char*> Download(std::vector<const char*> options) {
    std::vector<const char*> args = {"download"};
    args.insert(args.end(), options.begin(), options.end());
    for (const std::string& name : names_) {
      args.push_back("--port");
      args.push_back(name.c_str());
    }
    return args;
  }
  std::string FlashStart(std::size_t calculator, std::size_t length) const {
    const auto flash = calculators_[calculator]->Flash();
    return {flash.begin(), flash.begin() + static_cast<std::ptrdiff_t>(length)};
  }
  std::vector<std::string> names_;
  std::vector<std::unique_ptr<sim::VirtualCalculator>> calculators_;
  std::vector<std::unique_ptr<sim::PipeServer>> servers_;
};

TEST_F(ClientIntoCalculators, EveryCalculatorGetsTheImageAndItsOwnLines) {
  Serve(std::vector<sim::Options>(3));
  const std::string image = Image(131072);
  WriteText(image_, image);
  std::vector<const char*> args = Download({});
  args.push_back(image_.c_str());
  const Result result = RunCli(args);
  EXPECT_EQ(result.code, kExitSuccess) << result.err;

  // One result line per calculator on standard output, in the order of the ports.
  const auto lines = Lines(result.out);
  ASSERT_EQ(lines.size(), names_.size()) << result.out;
  for (std::size_t i = 0; i < names_.size(); ++i) {
    const std::string head = names_[i] + ": ";
    ASSERT_EQ(lines[i].rfind(head, 0), 0u) << lines[i];
    EXPECT_TRUE(IsVerifiedResult(lines[i].substr(head.size()))) << lines[i];
  }
  // Progress lines carry their port, and each calculator's end at the last page.
  const auto progress = Lines(result.err);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.front(), "tilmo-cli: sending " + image_ + " through " + names_[0] + ", " +
                                  names_[1] + ", " + names_[2]);
  for (std::size_t i = 1; i < progress.size(); ++i) {
    const std::string port = progress[i].substr(0, progress[i].find(": "));
    EXPECT_NE(std::find(names_.begin(), names_.end(), port), names_.end()) << progress[i];
  }
  for (const std::string& name : names_) {
    EXPECT_NE(result.err.find(name + ": 512/512 pages  128/128 KiB"), std::string::npos)
        << result.err;
  }
  for (std::size_t i = 0; i < names_.size(); ++i) {
    const auto summary = servers_[i]->WaitForSession(5s);
    ASSERT_TRUE(summary.has_value());
    EXPECT_TRUE(summary->reset_seen);
    EXPECT_EQ(FlashStart(i, image.size()), image) << names_[i];
  }
}

// A calculator that fails, or a port that does not exist, leaves the others to finish; the exit
// status is the failure's.
TEST_F(ClientIntoCalculators, OneFailingPortLeavesTheOthersSent) {
  sim::Options hangs_up;
  hangs_up.faults = {{.kind = sim::FaultKind::HangupAfterPage, .index = 100}};
  std::vector<sim::Options> options(3);
  options[1] = hangs_up;
  Serve(std::move(options));
  const std::string image = Image(131072);
  WriteText(image_, image);
  std::vector<const char*> args = Download({"--quiet"});
  args.insert(args.end(), {"--port", "CV09", image_.c_str()});
  const Result result = RunCli(args);
  EXPECT_EQ(result.code, kExitStreamFailed) << result.err;

  const auto lines = Lines(result.out);
  ASSERT_EQ(lines.size(), 4u) << result.out;
  EXPECT_EQ(lines[1].rfind("CV02: Error: ", 0), 0u) << lines[1];
  EXPECT_EQ(lines[3], "CV09: error: Error, cound not connect to calculator");
  for (const std::size_t i : {0u, 2u}) {
    EXPECT_TRUE(IsVerifiedResult(lines[i].substr(6))) << lines[i];
    const auto summary = servers_[i]->WaitForSession(5s);
    ASSERT_TRUE(summary.has_value());
    EXPECT_TRUE(summary->reset_seen);
    EXPECT_EQ(FlashStart(i, image.size()), image) << names_[i];
  }
  // The failures' messages as they happened, each with its port.
  EXPECT_NE(result.err.find("CV09: error: Error, cound not connect to calculator\n"),
            std::string::npos)
      << result.err;
  const std::string hung_up = "CV02: tilmo-cli: " + DescribeChannelEnd({ChannelEnd::HungUp, 0});
  const std::string write_failed =
      "CV02: tilmo-cli: " + DescribeChannelEnd({ChannelEnd::WriteFailed, EPIPE});
  EXPECT_TRUE(result.err.find(hung_up) != std::string::npos ||
              result.err.find(write_failed) != std::string::npos)
      << result.err;
}

// The image is read once for all: held elsewhere when the loaders run, it fails every download
// with the file's error, and no calculator gets a page.
TEST_F(ClientIntoCalculators, AnImageHeldElsewhereIsRefusedForEveryPortAtOnce) {
  Serve(std::vector<sim::Options>(3));
  WriteText(image_, Image(131072));
  const int holder = ::open(image_.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
  std::vector<const char*> args = Download({"--quiet"});
  args.push_back(image_.c_str());
  const Result result = RunCli(args);
  ::close(holder);
  EXPECT_EQ(result.code, kExitFileOpenError);
  EXPECT_EQ(result.err, "tilmo-cli: Cannot open file \"" +
                            std::filesystem::absolute(image_).string() +
                            "\". The file is in use by another program. Nothing was sent to the "
                            "calculator.\n");
  EXPECT_EQ(result.out, "");
}

// Ctrl-C stops every download; each says what its calculator holds.
TEST_F(ClientIntoCalculators, AStopEndsEveryDownloadWithItsOwnReport) {
  sim::Options paced;
  paced.baud = 115200;
  Serve(std::vector<sim::Options>(2, paced));
  WriteText(image_, Image(131072));
  const auto start = std::chrono::steady_clock::now();
  const auto stop = [start] { return std::chrono::steady_clock::now() - start > 2s ? SIGINT : 0; };
  std::vector<const char*> args = Download({"--quiet"});
  args.push_back(image_.c_str());
  const Result result = RunCli(args, stop);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 8s);
  EXPECT_EQ(result.code, 130);
  const auto lines = Lines(result.out);
  ASSERT_EQ(lines.size(), 2u) << result.out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].rfind(names_[i] + ": stopped by SIGINT", 0), 0u) << lines[i];
    const auto summary = servers_[i]->WaitForSession(5s);
    ASSERT_TRUE(summary.has_value());
    EXPECT_EQ(summary->ended_by, sim::SessionEnd::Closed);
  }
}

TEST_F(ClientIntoCalculators, AllAsksBeforeItStarts) {
  Serve(std::vector<sim::Options>(2));
  WriteText(image_, Image(1000));
  const char* args[] = {"tilmo-cli", "download", "--all", "--partial", image_.c_str()};
  const auto run = [&args](Answers answers) {
    std::ostringstream out, err;
    const int code = RunClient(5, args, out, err, false, {}, answers);
    return Result{code, out.str(), err.str()};
  };
  // No one to ask: refused without --yes.
  const Result unasked = run({});
  EXPECT_EQ(unasked.code, kExitUsage);
  EXPECT_NE(unasked.err.find("needs --yes"), std::string::npos) << unasked.err;
  // The user sees the list and says no.
  std::istringstream no("n\n");
  const Result declined = run({&no, true});
  EXPECT_EQ(declined.code, kExitNoPortChosen);
  for (const std::string& name : names_) {
    EXPECT_NE(declined.err.find("\n  " + name + "\n"), std::string::npos) << declined.err;
  }
  EXPECT_NE(declined.err.find("? [y/N] "), std::string::npos) << declined.err;
  EXPECT_EQ(declined.out, "");
  for (const auto& server : servers_) EXPECT_FALSE(server->WaitForSession(0ms).has_value());
  // --match narrows the list: an emulator pipe has no USB device to match, so none is left.
  const char* matched[] = {"tilmo-cli", "download",  "--all",     "--yes",
                           "--match",   "0403:6001", "--partial", image_.c_str()};
  std::ostringstream matched_out, matched_err;
  EXPECT_EQ(RunClient(8, matched, matched_out, matched_err, false, {}, {}), kExitNoPortChosen);
  EXPECT_EQ(matched_err.str(),
            "tilmo-cli: no USB serial adapter or emulator pipe matches 0403:6001\n");
  for (const auto& server : servers_) EXPECT_FALSE(server->WaitForSession(0ms).has_value());
  // It narrows --all only.
  const char* unmatched[] = {"tilmo-cli", "download",  "--port",      "CV01",
                             "--match",   "0403:6001", image_.c_str()};
  std::ostringstream unmatched_out, unmatched_err;
  EXPECT_EQ(RunClient(7, unmatched, unmatched_out, unmatched_err, false, {}, {}), kExitUsage);
  // Yes, where the pipes are all that is listed (a machine with serial ports is left alone).
  std::vector<std::string> listed = TIOObject::ListConnections();
  std::sort(listed.begin(), listed.end());
  if (listed != names_) return;
  std::istringstream yes("y\n");
  const Result confirmed = run({&yes, true});
  EXPECT_EQ(confirmed.code, kExitSuccess) << confirmed.err;
  const auto lines = Lines(confirmed.out);
  ASSERT_EQ(lines.size(), 2u) << confirmed.out;
  EXPECT_EQ(lines[1].rfind("CV02: sent in ", 0), 0u) << lines[1];
  EXPECT_NE(lines[1].find("; " + NotRestartedText(4)), std::string::npos) << lines[1];
}

}  // namespace
}  // namespace tilmo::cli
