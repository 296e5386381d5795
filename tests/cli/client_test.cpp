// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/client.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <sstream>
#include <utility>

#include "cli/exit_codes.h"
#include "frontend/messages.h"
#include "tests/cli/client_fixture.h"

namespace tilmo::cli {
namespace {

using test::ClientDownload;
using test::ReadText;
using test::Result;
using test::RunCli;
using test::WriteText;

TEST(Client, ArgumentsAndTheirExitCodes) {
  const struct {
    std::vector<const char*> args;
    int code;
    const char* shows;  // in the output or the messages
  } cases[] = {
      {{"--help"}, kExitSuccess, "Exit status:"},
      {{"--help"}, kExitSuccess, "      13  the image file is empty\n"},
      {{"--help"},
       kExitSuccess,
       "\n       3  no such image file, or not a regular file (\"Can not find the file\")\n"},
      {{"--help"}, kExitSuccess, "\n130, 143  stopped by SIGINT (Ctrl-C) or SIGTERM\n"},
      {{"download", "--help"}, kExitSuccess, "--trace"},
      // The program's name, not the path it ran from, and ports as the platform names them.
      {{"--help"}, kExitSuccess, "Usage: tilmo-cli [OPTIONS] SUBCOMMAND"},
#ifdef _WIN32
      {{"download", "--help"}, kExitSuccess, "download --port COM3 --backup"},
#else
      {{"download", "--help"}, kExitSuccess, "download --port /dev/ttyUSB0 --backup"},
#endif
      {{"--version"}, kExitSuccess, "tilmo-cli "},
      {{"-V"}, kExitSuccess, "tilmo-cli "},
      {{"version"}, kExitSuccess, "tilmo-cli "},
      {{}, kExitUsage, "tilmo-cli: a subcommand is required (see tilmo-cli --help)\n"},
      {{"flash", "os.bin"},
       kExitUsage,
       "tilmo-cli: unknown subcommand flash: did you mean download?\n"},
      {{"dump", "old.bin"}, kExitUsage, "tilmo-cli: unknown subcommand dump: did you mean read?\n"},
      {{"veriffy"}, kExitUsage, "tilmo-cli: unknown subcommand veriffy: did you mean verify?\n"},
      {{"frobnicate"},
       kExitUsage,
       "tilmo-cli: unknown subcommand frobnicate; the subcommands are list, read, verify or "
       "download (see tilmo-cli --help)\n"},
      {{"download", "--baud", "9600", "os.bin"},
       kExitUsage,
       "tilmo-cli: --baud: the calculator's line runs at 115200 only; leave the option out\n"},
      {{"read", "-b=115200", "old.bin"}, kExitUsage, "tilmo-cli: -b: the calculator's line"},
      {{"download"}, kExitUsage, "tilmo-cli: IMAGE is required (see tilmo-cli download --help)\n"},
      {{"download", "--port"},
       kExitUsage,
       "tilmo-cli: --port needs a NAME after it (see tilmo-cli download --help)\n"},
      {{"-p", "CV01", "list"},
       kExitUsage,
       "tilmo-cli: list takes no --port: it shows every connection there is\n"},
      {{"help"}, kExitSuccess, "Usage: tilmo-cli [OPTIONS] SUBCOMMAND"},
      {{"help", "read"}, kExitSuccess, "Usage: tilmo-cli read [OPTIONS] FILE"},
      {{"help", "flash"}, kExitUsage, "unknown subcommand flash: did you mean download?"},
      {{"download", "--port", "CV01", "a", "b"},
       kExitUsage,
       "tilmo-cli: the following argument was not expected: b (see tilmo-cli download --help)\n"},
      {{"download", "--all", "--port", "CV01", "a"},
       kExitUsage,
       "tilmo-cli: --port excludes --all"},
      {{"download", "--yes", "--port", "CV01", "a"}, kExitUsage, "tilmo-cli: --yes requires --all"},
      // The port before the subcommand, as other tools take it: the download gets that far.
      {{"--port", "CV01", "download", "/nonexistent/os.bin"}, kExitNoFile, "/nonexistent/os.bin"},
      {{"-pCV01", "read", "--quiet", "/nonexistent/dir/copy.bin"}, kExitUsage, "copy.bin"},
  };
  for (const auto& c : cases) {
    const Result result = RunCli(c.args);
    EXPECT_EQ(result.code, c.code) << c.args.size() << " " << result.err;
    EXPECT_NE((result.out + result.err).find(c.shows), std::string::npos)
        << result.out << result.err;
  }
}

// Help that fits the terminal: every line within its width, none of the parser's own notes,
// the exit statuses once (in the main help), examples with every subcommand.
TEST(Client, HelpFitsTheTerminal) {
  const char* saved = std::getenv("COLUMNS");
  const std::string restore = saved ? saved : "";
  ::setenv("COLUMNS", "60", 1);
  const struct {
    std::vector<const char*> args;
    bool exit_table;
  } cases[] = {
      {{"--help"}, true},
      {{"list", "--help"}, false},
      {{"read", "--help"}, false},
      {{"verify", "--help"}, false},
      {{"download", "--help"}, false},
  };
  for (const auto& c : cases) {
    const Result result = RunCli(c.args);
    EXPECT_EQ(result.code, kExitSuccess);
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) {
      EXPECT_LE(line.size(), 60u) << c.args.front() << ": " << line;
    }
    for (const char* artefact : {" TEXT", "REQUIRED", "Excludes:", "Needs:"}) {
      EXPECT_EQ(result.out.find(artefact), std::string::npos) << c.args.front() << ": " << artefact;
    }
    EXPECT_EQ(result.out.find("Exit status:") != std::string::npos, c.exit_table) << c.args.front();
    EXPECT_EQ(result.out.find("Examples:\n  tilmo-cli ") != std::string::npos, !c.exit_table)
        << c.args.front();
  }
  EXPECT_NE(RunCli({"download", "--help"}).out.find("Usage: tilmo-cli download [OPTIONS] IMAGE"),
            std::string::npos);
  if (saved) {
    ::setenv("COLUMNS", restore.c_str(), 1);
  } else {
    ::unsetenv("COLUMNS");
  }
}

TEST_F(ClientDownload, AMissingFileOrPipeGivesItsMessageAndCode) {
  Result result = RunCli({"download", "--quiet", "--port", "CV01", "/nonexistent/os.bin"});
  EXPECT_EQ(result.code, kExitNoFile);
  EXPECT_NE(result.err.find("tilmo-cli: /nonexistent/os.bin: no such file\n"
                            "error: Can not find the file\n"),
            std::string::npos)
      << result.err;
  EXPECT_EQ(result.out, "");

  result = RunCli({"download", "--quiet", "--port", "CV01", image_.c_str()});
  EXPECT_EQ(result.code, kExitNoConnection);
  EXPECT_NE(result.err.find("error: Error, cound not connect to calculator\n"), std::string::npos)
      << result.err;
  EXPECT_EQ(result.out, "");
}

// The image is judged before anything else: no port is chosen (none is named here, and there
// may be none or several), no "sending" line, the trace file is not even created.
// Which files are images is the front end's table (tests/frontend/image_check_test.cpp and
// image_format_test.cpp); here the client's side of it: each refusal's status and lines, the
// client's own cause before "Can not find the file", a file to make an image from named with
// the way to make it, a short image only with --partial, and nothing made of the trace.
TEST_F(ClientDownload, TheImageIsCheckedBeforeThePortAndTheTrace) {
  const std::string large = dir_ + "/large.bin";
  WriteText(large, std::string(131073, 'x'));
  const std::string fifo = dir_ + "/fifo.bin";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string image_link = dir_ + "/link.bin";
  std::filesystem::create_symlink(image_, image_link);
  const std::string trace = dir_ + "/trace.txt";

  const std::string hex = dir_ + "/os.hex";
  WriteText(hex, ":10010000214601360121470136007EFE09D2190140\n:00000001FF\n");
  const std::string srec = dir_ + "/os.srec";
  WriteText(srec, "S00F000068656C6C6F202020202000003C\nS9030000FC\n");
  const std::string elf = dir_ + "/os.elf";
  WriteText(elf, std::string("\x7f"
                             "ELF\x01\x01\x01\0\0\0",
                             10) +
                     std::string(200, '\0'));
  const std::string text = dir_ + "/notes.txt";
  WriteText(text, "the new system, version 2 \xc3\xa9t\xc3\xa9\n");
  const std::string short_image = dir_ + "/short.bin";
  WriteText(short_image, std::string(700, '\xA5'));
  const std::string not_raw = ", not a raw image of the flash: ";
  const auto objcopy = [](const std::string& input, const std::string& file) {
    return "make a raw image with \"objcopy " + input + "-O binary " + file + " os.bin\"\n";
  };

  const struct {
    std::string file;
    int code;
    std::string err;  // the cause first, then the dialog's message where it has one
  } cases[] = {
      {"/nonexistent/os.bin", kExitNoFile,
       "tilmo-cli: /nonexistent/os.bin: no such file\nerror: Can not find the file\n"},
      {dir_, kExitNoFile,
       "tilmo-cli: " + dir_ + ": a directory, not an image file\nerror: Can not find the file\n"},
      {fifo, kExitNoFile,
       "tilmo-cli: " + fifo + ": not a regular file\nerror: Can not find the file\n"},
      {large, kExitFileTooLarge, "error: " + std::string(kFileTooLarge) + "\n"},
      {hex, kExitUsage,
       "tilmo-cli: " + hex + " is an Intel HEX file" + not_raw + objcopy("-I ihex ", hex)},
      {srec, kExitUsage,
       "tilmo-cli: " + srec + " is a file of Motorola S-records" + not_raw +
           objcopy("-I srec ", srec)},
      {elf, kExitUsage, "tilmo-cli: " + elf + " is an ELF executable" + not_raw + objcopy("", elf)},
      {text, kExitUsage,
       "tilmo-cli: " + text + " is a text file" + not_raw +
           "name the binary the build made (objcopy -O binary makes one from an ELF file)\n"},
      {short_image, kExitUsage,
       "tilmo-cli: " + short_image +
           " is 700 bytes, less than the flash's 131072: it would write only its 3 pages, leave "
           "the rest of the flash as it is, and the calculator would not be restarted (only a "
           "full image restarts it); add --partial to write it so\n"},
  };
  for (const auto& c : cases) {
    const Result result = RunCli({"download", "--trace", trace.c_str(), c.file.c_str()});
    EXPECT_EQ(result.code, c.code) << c.file;
    EXPECT_EQ(result.err, c.err) << c.file;
    EXPECT_EQ(result.out, "");
    EXPECT_FALSE(std::filesystem::exists(trace)) << c.file;
  }
  // With --partial a short image gets as far as the connection; so does a link to an image.
  const Result partial =
      RunCli({"download", "--quiet", "--partial", "--port", "CV01", short_image.c_str()});
  EXPECT_EQ(partial.code, kExitNoConnection) << partial.err;
  // A link to a regular file is an image: it gets as far as the connection.
  const Result linked = RunCli({"download", "--quiet", "--port", "CV01", image_link.c_str()});
  EXPECT_EQ(linked.code, kExitNoConnection) << linked.err;
}

// TILMO_PORT names the port where --port does not, and the first line says where it came from.
TEST_F(ClientDownload, ThePortFromTheEnvironmentIsNamedOnTheFirstLine) {
  ::setenv("TILMO_PORT", "CV42", 1);
  const Result set = RunCli({"download", image_.c_str()});
  const Result named = RunCli({"download", "--port", "CV43", image_.c_str()});
  const Result read = RunCli({"read", (dir_ + "/copy.bin").c_str()});
  ::unsetenv("TILMO_PORT");
  EXPECT_EQ(set.code, kExitNoConnection);
  EXPECT_EQ(set.err.substr(0, set.err.find('\n')),
            "tilmo-cli: sending " + image_ + " through CV42 (from TILMO_PORT)");
  EXPECT_EQ(named.err.substr(0, named.err.find('\n')),
            "tilmo-cli: sending " + image_ + " through CV43");
  EXPECT_EQ(read.code, kExitNoConnection);
  EXPECT_EQ(read.err.substr(0, read.err.find('\n')), "tilmo-cli: using CV42 (from TILMO_PORT)");
}

// Where a copy of the flash goes (read's FILE, download's --backup) is checked whole before
// anything is read or written: a refusal leaves every file as it was and opens no port.
TEST_F(ClientDownload, CopyTargetsAreCheckedWholeBeforeAnythingIsTouched) {
  const std::string old_copy = dir_ + "/old.bin";
  WriteText(old_copy, "an earlier copy");
  const std::string dangling = dir_ + "/dangling.bin";
  std::filesystem::create_symlink(dir_ + "/gone/copy.bin", dangling);
  const std::string fresh = dir_ + "/fresh.bin";
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"download", "--backup", old_copy, "--trace", old_copy, "--force", image_},
       "the backup file " + old_copy + " is the trace file too; name another file for one of them"},
      {{"read", old_copy, "--trace", old_copy, "--force"},
       "the file " + old_copy + " is the trace file too; name another file for one of them"},
      {{"read", fresh, "--trace", dir_ + "/./fresh.bin"},
       "the file " + fresh + " is the trace file too; name another file for one of them"},
      {{"download", "--backup", dangling, image_},
       "the backup file " + dangling + " is a symbolic link to " + dir_ +
           "/gone/copy.bin, which does not exist; name the file itself"},
      {{"read", dangling},
       "the file " + dangling + " is a symbolic link to " + dir_ +
           "/gone/copy.bin, which does not exist; name the file itself"},
      {{"download", "--backup", image_, "--force", image_},
       "the backup file " + image_ + " is the image itself; name another file"},
      {{"download", "--backup", old_copy, image_},
       "the backup file " + old_copy + " exists; add --force to replace it"},
  };
  for (const auto& c : cases) {
    std::vector<const char*> args;
    for (const std::string& arg : c.args) args.push_back(arg.c_str());
    args.insert(args.end(), {"--port", "CV01", "--quiet"});
    const Result result = RunCli(args);
    EXPECT_EQ(result.code, kExitUsage) << c.err;
    EXPECT_EQ(result.err, "tilmo-cli: " + c.err + "\n");
    EXPECT_EQ(ReadText(old_copy), "an earlier copy") << c.err;
    EXPECT_FALSE(std::filesystem::exists(fresh)) << c.err;
  }
}

TEST_F(ClientDownload, TheTraceRecordsTheFailedOpenInAFileItEmptiedFirst) {
  const std::string trace = dir_ + "/trace.txt";
  WriteText(trace, "the trace of an earlier download\n");
  const Result result =
      RunCli({"download", "--quiet", "--trace", trace.c_str(), "--port", "CV01", image_.c_str()});
  EXPECT_EQ(result.code, kExitNoConnection);
  const std::string text = ReadText(trace);
  EXPECT_EQ(text.rfind("# tilmo-cli ", 0), 0u) << text;
  EXPECT_NE(text.find("\nopen CV01 failed\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("earlier"), std::string::npos) << text;

  const Result unwritable =
      RunCli({"download", "--trace", "/nonexistent/trace", "--port", "CV01", image_.c_str()});
  EXPECT_EQ(unwritable.code, kExitUsage);
  EXPECT_EQ(unwritable.err,
            "tilmo-cli: cannot write the trace file /nonexistent/trace: No such file or "
            "directory\n");
}

TEST_F(ClientDownload, TheTraceIsNeverTheImage) {
  std::filesystem::create_directory(dir_ + "/sub");
  const std::string symlink = dir_ + "/link.txt";
  std::filesystem::create_symlink(image_, symlink);
  const std::string hard_link = dir_ + "/hard.txt";
  std::filesystem::create_hard_link(image_, hard_link);
  for (const std::string& trace : {image_, symlink, hard_link, dir_ + "/sub/../os.bin"}) {
    const Result result =
        RunCli({"download", "--trace", trace.c_str(), "--port", "CV01", image_.c_str()});
    EXPECT_EQ(result.code, kExitUsage) << trace;
    EXPECT_EQ(result.err,
              "tilmo-cli: the trace file " + trace + " is the image itself; name another file\n");
    EXPECT_TRUE(ReadText(image_) == kImage) << trace;
  }
}

TEST_F(ClientDownload, ATraceNobodyReadsIsRefusedWithoutWaiting) {
  const std::string fifo = dir_ + "/trace.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const Result result =
      RunCli({"download", "--trace", fifo.c_str(), "--port", "CV01", image_.c_str()});
  EXPECT_EQ(result.code, kExitUsage);
  EXPECT_EQ(result.err,
            "tilmo-cli: cannot write the trace file " + fifo + ": no program is reading from it\n");
}

TEST_F(ClientDownload, ALostTraceIsReportedLastAndTheDownloadGoesOn) {
  const Result result =
      RunCli({"download", "--trace", "/dev/full", "--port", "CV01", image_.c_str()});
  EXPECT_EQ(result.code, kExitNoConnection);
  EXPECT_NE(result.err.find("error: Error, cound not connect to calculator\n"), std::string::npos);
  const std::string last =
      "tilmo-cli: the trace /dev/full is incomplete: No space left on device\n";
  ASSERT_GE(result.err.size(), last.size());
  EXPECT_EQ(result.err.substr(result.err.size() - last.size()), last) << result.err;
}

TEST_F(ClientDownload, AStopBeforeTheConnectionSaysNothingWasWritten) {
  for (const int signal : {SIGINT, SIGTERM}) {
    const Result result = RunCli({"download", "--quiet", "--port", "CV01", image_.c_str()},
                                 [signal] { return signal; });
    EXPECT_EQ(result.code, signal == SIGINT ? 130 : 143);
    const std::string name = signal == SIGINT ? "SIGINT" : "SIGTERM";
    EXPECT_EQ(result.err, "tilmo-cli: stopped by " + name +
                              " before any page was sent: nothing was written to the "
                              "calculator's flash\n");
    EXPECT_EQ(result.out, "");
  }
}

// Several ports: the same one twice is a mistake; each gets its own trace file, and a trace
// that cannot be written stops everything before any port is opened.
TEST_F(ClientDownload, SeveralPortsAreCheckedBeforeAnyIsOpened) {
  const std::string trace = dir_ + "/t";
  const struct {
    std::vector<std::string> ports;
    std::string trace;
    int code;
    std::string err;
  } cases[] = {
      {{"CV01", "CV02", "CV01"}, "", kExitUsage, "tilmo-cli: the port CV01 is named twice\n"},
      {{"/dev/COM3", "COM3"}, "", kExitUsage, "tilmo-cli: the port COM3 is named twice\n"},
      {{"CV01", "CV02"},
       "/nonexistent/t",
       kExitUsage,
       "tilmo-cli: cannot write the trace file /nonexistent/t.CV01: No such file or directory\n"},
      {{"a b", "a_b"},
       trace,
       kExitUsage,
       "tilmo-cli: two ports would share the trace file " + trace +
           ".a_b; name them differently\n"},
      // One file where letter case is not told apart: refused, not renamed, so that each trace
      // keeps the name --help gives it.
      {{"CV01", "cv01"},
       trace,
       kExitUsage,
       "tilmo-cli: the trace files " + trace + ".CV01 and " + trace +
           ".cv01 differ only in letter case, which many file systems do not tell apart; name "
           "the ports differently\n"},
  };
  for (const auto& c : cases) {
    std::vector<const char*> args = {"download", "--quiet"};
    for (const std::string& port : c.ports) args.insert(args.end(), {"--port", port.c_str()});
    if (!c.trace.empty()) args.insert(args.end(), {"--trace", c.trace.c_str()});
    args.push_back(image_.c_str());
    const Result result = RunCli(args);
    EXPECT_EQ(result.code, c.code) << c.err;
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.out, "");
  }
  EXPECT_FALSE(std::filesystem::exists(trace + ".a_b"));
  EXPECT_FALSE(std::filesystem::exists(trace + ".CV01"));
}

// The same serial device under two names, however spelled, is refused before any port or
// trace is opened.
TEST_F(ClientDownload, TheSameDeviceUnderTwoNamesIsRefused) {
  const int controller = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(controller, 0);
  ASSERT_EQ(::grantpt(controller), 0);
  ASSERT_EQ(::unlockpt(controller), 0);
  const std::string device = ::ptsname(controller);  // /dev/pts/N
  const std::string link = dir_ + "/calculator";
  ASSERT_EQ(::symlink(device.c_str(), link.c_str()), 0);
  const std::string dotted = "/dev/pts/../pts/" + device.substr(device.rfind('/') + 1);
  const std::string trace = dir_ + "/t";
  for (const auto& [first, second] : {std::pair(device, link), std::pair(link, dotted)}) {
    const Result result = RunCli({"download", "--quiet", "--trace", trace.c_str(), "--port",
                                  first.c_str(), "--port", second.c_str(), image_.c_str()});
    EXPECT_EQ(result.code, kExitUsage) << second;
    EXPECT_EQ(result.err, "tilmo-cli: the port " + second + " is named twice\n");
    EXPECT_EQ(result.out, "");
  }
  ::close(controller);
  // No trace was made for either name.
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
    files.push_back(entry.path().filename().string());
  }
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"calculator", "os.bin"}));
}

// A run refused on any port's trace leaves every old trace as it was: none is emptied before
// all of them have been opened and checked.
TEST_F(ClientDownload, ARefusedRunLeavesTheOldTracesAsTheyWere) {
  namespace fs = std::filesystem;
  const std::string trace = dir_ + "/t";
  const std::string old = "the trace of an earlier download\n";
  const std::string last = trace + ".CV03";
  const std::string elsewhere = dir_ + "/elsewhere";
  const struct {
    std::vector<const char*> ports;
    std::function<void()> refuse_last;  // makes the last port's trace one that is refused
    std::string err;
  } cases[] = {
      {{"CV01", "CV02", "CV03"},
       [&] { fs::create_hard_link(image_, last); },
       "tilmo-cli: the trace file " + last + " is the image itself; name another file\n"},
      {{"CV01", "CV02", "CV03"},
       [&] { fs::create_symlink(elsewhere, last); },
       "tilmo-cli: the trace file " + last +
           " is a symbolic link, which is not followed; name the file itself\n"},
      {{"CV01", "CV02", "CV03"},
       [&] { fs::create_directory(last); },
       "tilmo-cli: cannot write the trace file " + last + ": Is a directory\n"},
      {{"CV01", "CV02", "CV01"}, [] {}, "tilmo-cli: the port CV01 is named twice\n"},
      {{"CV01", "CV02", "cv02"},
       [] {},
       "tilmo-cli: the trace files " + trace + ".CV02 and " + trace +
           ".cv02 differ only in letter case, which many file systems do not tell apart; name "
           "the ports differently\n"},
  };
  for (const auto& c : cases) {
    WriteText(trace + ".CV01", old);
    WriteText(trace + ".CV02", old);
    c.refuse_last();
    std::vector<const char*> args = {"download", "--quiet", "--trace", trace.c_str()};
    for (const char* port : c.ports) args.insert(args.end(), {"--port", port});
    args.push_back(image_.c_str());
    const Result result = RunCli(args);
    EXPECT_EQ(result.code, kExitUsage) << c.err;
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(ReadText(trace + ".CV01"), old) << c.err;
    EXPECT_EQ(ReadText(trace + ".CV02"), old) << c.err;
    fs::remove_all(last);
  }
  EXPECT_TRUE(ReadText(image_) == kImage);
  EXPECT_FALSE(fs::exists(elsewhere));
}

// A trace name the client makes for one of several ports (FILE.PORT) is not followed when it is
// a symbolic link, whether it leads to a file or to nothing yet: the run is refused and what the
// link leads to stays as it was. The name the user gives for one port is followed, as any
// program's output file is (`--trace /dev/stderr`).
TEST_F(ClientDownload, ATraceThatIsASymbolicLinkIsRefusedAndItsTargetKept) {
  namespace fs = std::filesystem;
  const std::string target = dir_ + "/someone-elses.txt";
  WriteText(target, "not a trace\n");
  const std::string missing = dir_ + "/nothing-yet.txt";
  const std::string trace = dir_ + "/t";
  const struct {
    std::string link;
    std::string to;
    std::vector<const char*> ports;
  } cases[] = {
      {trace + ".CV02", target, {"CV01", "CV02"}},
      {trace + ".CV02", missing, {"CV01", "CV02"}},
  };
  for (const auto& c : cases) {
    fs::create_symlink(c.to, c.link);
    std::vector<const char*> args = {"download", "--quiet", "--trace", trace.c_str()};
    for (const char* port : c.ports) args.insert(args.end(), {"--port", port});
    args.push_back(image_.c_str());
    const Result result = RunCli(args);
    EXPECT_EQ(result.code, kExitUsage) << c.link;
    EXPECT_EQ(result.err, "tilmo-cli: the trace file " + c.link +
                              " is a symbolic link, which is not followed; name the file itself\n");
    EXPECT_EQ(ReadText(target), "not a trace\n") << c.link;
    EXPECT_FALSE(fs::exists(missing)) << c.link;
    EXPECT_TRUE(fs::is_symlink(c.link)) << c.link;
    fs::remove(c.link);
  }
  // Nothing was opened for the first of the two ports either.
  EXPECT_FALSE(fs::exists(trace + ".CV01"));
}

// A port name with control characters reaches the terminal escaped in every line that shows
// it (the start, the progress rows, the causes, the result lines, the refusals); JSON gives it
// by JSON's own rules.
TEST_F(ClientDownload, APortNameWithControlCharactersIsShownEscaped) {
  const std::string pipe = "CV9\x1b[2J";  // not an emulator pipe's name: never opened
  const std::string device = "/dev/tty\x1b]0;x\x07";
  const Result one = RunCli({"download", "--port", device.c_str(), image_.c_str()});
  const Result several =
      RunCli({"download", "--port", "CV01", "--port", pipe.c_str(), image_.c_str()});
  const Result json =
      RunCli({"download", "--json", "--port", "CV01", "--port", pipe.c_str(), image_.c_str()});
  const Result twice =
      RunCli({"download", "--port", pipe.c_str(), "--port", pipe.c_str(), image_.c_str()});
  for (const Result* result : {&one, &several, &json, &twice}) {
    EXPECT_EQ((result->out + result->err).find_first_of("\x1b\x07"), std::string::npos)
        << result->out << result->err;
  }
  const std::string shown_device = "/dev/tty\\x1b]0;x\\x07";
  EXPECT_EQ(one.err,
            "tilmo-cli: sending " + image_ + " through " + shown_device +
                "\ntilmo-cli: " + shown_device +
                " does not exist; \"tilmo-cli list\" shows the connections there are\nerror: "
                "Error, cound not connect to calculator\n");
  EXPECT_NE(several.err.find("through CV01, CV9\\x1b[2J\n"), std::string::npos) << several.err;
  EXPECT_NE(several.err.find("\nCV9\\x1b[2J: error: Error, cound not connect to calculator\n"),
            std::string::npos)
      << several.err;
  EXPECT_EQ(several.out,
            "CV01: error: Error, cound not connect to calculator\n"
            "CV9\\x1b[2J: error: Error, cound not connect to calculator\n");
  EXPECT_NE(json.out.find("{\"type\":\"result\",\"port\":\"CV9\\u001b[2J\","), std::string::npos)
      << json.out;
  EXPECT_EQ(twice.err, "tilmo-cli: the port CV9\\x1b[2J is named twice\n");
}

// Ports that do not exist: each fails on its own, each trace tells its own open.
TEST_F(ClientDownload, EachPortOfSeveralHasItsResultLineAndTrace) {
  const std::string trace = dir_ + "/t";
  const Result result = RunCli({"download", "--quiet", "--trace", trace.c_str(), "--port", "CV01",
                                "--port", "CV02", image_.c_str()});
  EXPECT_EQ(result.code, kExitNoConnection);
  EXPECT_EQ(result.out,
            "CV01: error: Error, cound not connect to calculator\n"
            "CV02: error: Error, cound not connect to calculator\n");
  for (const std::string port : {"CV01", "CV02"}) {
    EXPECT_NE(ReadText(trace + "." + port).find("\nopen " + port + " failed\n"), std::string::npos);
  }
}

}  // namespace
}  // namespace tilmo::cli
