// Whole downloads by the client into the virtual calculator, served in this process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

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
    const Result result = RunCli({"download", "--quiet", "--port", "CV01", image_.c_str()});
    EXPECT_EQ(result.code, kExitSuccess) << result.err;
    const auto lines = Lines(result.out);
    ASSERT_EQ(lines.size(), c.restarted ? 1u : 2u) << result.out;
    EXPECT_TRUE(IsElapsedLine(lines[0])) << lines[0];
    if (!c.restarted) {
      EXPECT_EQ(lines[1], NotRestartedText(4));
    }
    EXPECT_EQ(result.err, "");
    const auto summary = server_->WaitForSession(5s);
    ASSERT_TRUE(summary.has_value());
    EXPECT_EQ(summary->reset_seen, c.restarted);
    EXPECT_EQ(FlashStart(c.length), image);
  }
}

TEST_F(ClientIntoCalculator, ALostLineIsExplainedAfterTheMessage) {
  sim::Options options;
  options.faults = {{.kind = sim::FaultKind::HangupAfterPage, .index = 100}};
  Serve(std::move(options));
  WriteText(image_, Image(131072));
  const Result result = RunCli({"download", "--quiet", "--port", "CV01", image_.c_str()});
  EXPECT_EQ(result.code, kExitStreamFailed);
  const auto lines = Lines(result.err);
  ASSERT_EQ(lines.size(), 2u) << result.err;
  EXPECT_EQ(lines[0].rfind("Error: ", 0), 0u) << result.err;
  // Whichever the host met first: the hang-up on a read, or the next page's write.
  const std::string hung_up = "tilmo-cli: " + DescribeChannelEnd({ChannelEnd::HungUp, 0});
  const std::string write_failed =
      "tilmo-cli: " + DescribeChannelEnd({ChannelEnd::WriteFailed, EPIPE});
  EXPECT_TRUE(lines[1] == hung_up || lines[1] == write_failed) << lines[1];
  EXPECT_EQ(result.out, "");
}

// The image passes the checks but another program holds it when the loader is running: the
// file's error, the connection closed, and the flash as it was.
TEST_F(ClientIntoCalculator, AnImageHeldElsewhereOnceConnectedEndsWithTheFilesError) {
  Serve();
  WriteText(image_, Image(131072));
  const int holder = ::open(image_.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
  const Result result = RunCli({"download", "--quiet", "--port", "CV01", image_.c_str()});
  ::close(holder);
  EXPECT_EQ(result.code, kExitFileOpenError);
  EXPECT_EQ(result.err, "error: Cannot open file \"" + std::filesystem::absolute(image_).string() +
                            "\". The file is in use by another program.\n");
  EXPECT_EQ(result.out, "");
  const auto summary = server_->WaitForSession(5s);
  ASSERT_TRUE(summary.has_value());
  EXPECT_EQ(summary->ended_by, sim::SessionEnd::Closed);
  EXPECT_EQ(summary->pages_programmed, 0);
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
  const std::string head = "tilmo-cli: stopped by SIGTERM after ";
  const std::string tail =
      " of 512 pages were confirmed: the calculator holds an incomplete image; run the download "
      "again";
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

}  // namespace
}  // namespace tilmo::cli
