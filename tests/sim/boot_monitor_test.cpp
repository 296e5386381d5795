// SPDX-License-Identifier: GPL-2.0-or-later
// The boot monitor's grammar and answers, its XModem receiver and the flash controller, driven
// byte by byte over the line.
#include "sim/boot_monitor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "sim/crc16.h"
#include "tests/sim/wire.h"

namespace tilmo::sim::test {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using Kind = MonitorCommand::Kind;

// Noise on the line: printable bytes ahead of every answer to "N#", never a line end, "#" or
// a sync byte, the same for each answer.
TEST(NoisyLine, PutsNoiseAheadOfEachAnswerToTheModeCommand) {
  Options options;
  options.faults.push_back(*ParseFault("noise:30"));
  VirtualCalculator calculator(options);
  Wire wire(calculator);
  wire.Send("\x80\x80#N#");
  const Bytes first = wire.Receive(32);
  ASSERT_EQ(first.size(), 32u);
  EXPECT_EQ(Bytes(first.end() - 2, first.end()), Bytes({'\n', '\r'}));
  for (auto byte = first.begin(); byte != first.end() - 2; ++byte) {
    EXPECT_TRUE(*byte > 0x23 && *byte < 0x7F) << int{*byte};
  }
  wire.Send("N#");
  EXPECT_EQ(wire.Receive(32), first);
}

// A trickling line carries a noise byte now and then instead of the answer to "N#", and from
// then on nothing either way: no line end ever comes, and no later command reaches the chip.
TEST(NoisyLine, ATricklingLineCarriesNothingButItsNoise) {
  Options options;
  options.faults.push_back(*ParseFault("trickle:10"));
  VirtualCalculator calculator(options);
  Wire wire(calculator);
  wire.Send("\x80\x80#N#WFFFFFF60,00000100#");
  const Bytes noise = wire.Receive(5);
  wire.Send("N#wFFFFFF60,4#");
  const Bytes more = wire.Receive(20);
  ASSERT_EQ(noise.size(), 5u);
  ASSERT_EQ(more.size(), 20u);
  for (const Bytes& bytes : {noise, more}) {
    for (const std::uint8_t byte : bytes) EXPECT_TRUE(byte > 0x23 && byte < 0x7F) << int{byte};
  }
  wire.CloseHost();
  ASSERT_TRUE(wire.WaitForEnd(5s));
  const Summary summary = wire.Finish();
  EXPECT_EQ(summary.ended_by, SessionEnd::Closed);
  EXPECT_TRUE(summary.register_writes.empty());
}

TEST(MonitorGrammar, TakesTheCommandsOfTheToolAndNothingLooser) {
  struct Case {
    const char* text;
    std::optional<MonitorCommand> command;
  };
  const Case cases[] = {
      {"N", MonitorCommand{Kind::Mode}},
      {"WFFFFFF60,00000100", MonitorCommand{Kind::Write, 0xFFFFFF60, 0x100}},
      {"wFFFFF84C,4", MonitorCommand{Kind::Read, 0xFFFFF84C, 4}},
      {"S00200B40,00000180", MonitorCommand{Kind::Receive, 0x00200B40, 0x180}},
      {"G00200B40", MonitorCommand{Kind::Go, 0x00200B40}},
      {"", std::nullopt},
      {"N1", std::nullopt},
      {"Wffffff60,00000100", std::nullopt},  // lower-case digits
      {"W1234,00000100", std::nullopt},
      {"WFFFFFF60,100", std::nullopt},
      {"WFFFFFF60 00000100", std::nullopt},
      {"wFFFFF84C,", std::nullopt},
      {"S00200B40,180", std::nullopt},
      {"G00200B4", std::nullopt},
      {"G00200B400", std::nullopt},
      {"X00200B40", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseMonitorCommand(c.text), c.command) << c.text;
}

TEST(ReceiverCrc, GivesTheCheckValues) {
  const std::string digits = "123456789";
  EXPECT_EQ(XModemCrc(std::span(reinterpret_cast<const std::uint8_t*>(digits.data()), 9)), 0x31C3);
  Bytes ascending(128);
  for (int i = 0; i < 128; ++i) ascending[i] = static_cast<std::uint8_t>(i);
  EXPECT_EQ(XModemCrc(Bytes(128, 0x00)), 0x0000);
  EXPECT_EQ(XModemCrc(Bytes(128, 0xFF)), 0xEDA9);
  EXPECT_EQ(XModemCrc(ascending), 0xE80A);
}

class MonitorLine : public ::testing::Test {
 protected:
  void SetUp() override { Start({}); }
  void Start(Options options) {
    wire_.reset();
    calculator_ = std::make_unique<VirtualCalculator>(std::move(options));
    calculator_->LoadFlash(Bytes(kDefaultFlashPages * 256, 0xF0));
    wire_ = std::make_unique<Wire>(*calculator_);
  }
  void Wake() {
    wire_->Send("\x80\x80#N#");
    ASSERT_EQ(wire_->Receive(2), Bytes({'\n', '\r'}));
  }
  Bytes ReadWord(const std::string& address) {
    wire_->Send("w" + address + ",4#");
    return wire_->Receive(4);
  }
  Bytes Block(int number, const Bytes& data, int wire_number = -1) {
    const auto n = static_cast<std::uint8_t>(wire_number < 0 ? number : wire_number);
    Bytes block(3 + data.size());
    block[0] = 0x01;
    block[1] = n;
    block[2] = static_cast<std::uint8_t>(255 - n);
    std::copy(data.begin(), data.end(), block.begin() + 3);
    const std::uint16_t crc = XModemCrc(data);
    block.push_back(static_cast<std::uint8_t>(crc >> 8));
    block.push_back(static_cast<std::uint8_t>(crc));
    return block;
  }
  Summary End() {
    calculator_->Stop();
    return wire_->Finish();
  }

  std::unique_ptr<VirtualCalculator> calculator_;
  std::unique_ptr<Wire> wire_;
};

TEST_F(MonitorLine, ExecutesNothingBeforeTheModeCommand) {
  wire_->Send("WFFFFFF60,00000100#wFFFFFF60,4#");
  EXPECT_EQ(wire_->ReceiveFor(100ms), Bytes{});
  Wake();
  Wake();  // every "N#" is answered
  EXPECT_EQ(ReadWord("FFFFFF60"), Bytes({0, 0, 0, 0}));
  wire_->Send("W00200000,12345678#");
  EXPECT_EQ(ReadWord("00200000"), Bytes({0x78, 0x56, 0x34, 0x12}));
  EXPECT_EQ(wire_->ReceiveFor(50ms), Bytes{});  // nothing after a write
  const Summary summary = End();
  EXPECT_EQ(summary.register_writes,
            (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0x00200000, 0x12345678}}));
}

TEST_F(MonitorLine, ReceivesByXModemCheckingNumbersAndCrcs) {
  Wake();
  wire_->Send("S00200100,00000100#");
  ASSERT_EQ(wire_->Receive(1), Bytes({'C'}));
  const Bytes first(128, 0x11);
  const Bytes second(128, 0x22);
  Bytes corrupt = Block(1, first);
  corrupt[50] ^= 1;
  wire_->Send(corrupt);
  EXPECT_EQ(wire_->Receive(1), Bytes({0x15}));  // NAK: CRC does not match
  wire_->Send(Block(1, first));
  EXPECT_EQ(wire_->Receive(1), Bytes({0x06}));
  wire_->Send(Block(1, first));
  EXPECT_EQ(wire_->Receive(1), Bytes({0x06}));  // a repeat is acknowledged, not stored twice
  wire_->Send(Block(2, second));
  EXPECT_EQ(wire_->Receive(1), Bytes({0x06}));
  wire_->SendByte(0x04);
  EXPECT_EQ(wire_->Receive(1), Bytes({0x06}));
  EXPECT_EQ(ReadWord("00200100"), Bytes(4, 0x11));
  EXPECT_EQ(ReadWord("00200180"), Bytes(4, 0x22));
  EXPECT_EQ(ReadWord("00200200"), Bytes(4, 0x00));

  // A block out of sequence cancels the transfer; the monitor takes commands again.
  wire_->Send("S00200100,00000080#");
  ASSERT_EQ(wire_->Receive(1), Bytes({'C'}));
  wire_->Send(Block(3, first));
  EXPECT_EQ(wire_->Receive(2), Bytes({0x18, 0x18}));
  EXPECT_EQ(ReadWord("00200100"), Bytes(4, 0x11));
  End();
}

TEST_F(MonitorLine, FlashCommandsNeedTheKeyAndHonourTheNoEraseBit) {
  struct Case {
    const char* mode;
    const char* command;
    Bytes first_word;  // after storing 0F0F0F0F into a page of F0 bytes
    std::uint8_t rest;
  };
  const Case cases[] = {
      {"00000100", "5A000001", {0x0F, 0x0F, 0x0F, 0x0F}, 0xFF},  // erase, then program
      {"00000180", "5A000101", {0x00, 0x00, 0x00, 0x00}, 0xF0},  // program over the old bits
      {"00000100", "5B000201", {0xF0, 0xF0, 0xF0, 0xF0}, 0xF0},  // wrong key: refused
  };
  Wake();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    wire_->Send(std::string("WFFFFFF60,") + c.mode + "#W00100000,0F0F0F0F#WFFFFFF64," + c.command +
                "#");
    EXPECT_EQ(ReadWord("FFFFFF68"), Bytes({1, 0, 0, 0}));  // ready
  }
  const Summary summary = End();
  for (int page = 0; page < 3; ++page) {
    const auto flash = calculator_->Flash().subspan(page * 256, 256);
    EXPECT_EQ(Bytes(flash.begin(), flash.begin() + 4), cases[page].first_word) << page;
    EXPECT_EQ(flash[4], cases[page].rest) << page;
    EXPECT_EQ(flash[255], cases[page].rest) << page;
  }
  EXPECT_EQ(summary.pages_programmed, 2);
  EXPECT_EQ(summary.flash_commands_refused, 1);
}

TEST_F(MonitorLine, AResetWithoutTheBootBitComesBackInTheMonitor) {
  Wake();
  wire_->Send("WFFFFFD00,A500000D#");
  wire_->Send("W00200000,11111111#");  // before "N#" again: not executed
  Wake();
  EXPECT_EQ(ReadWord("00200000"), Bytes(4, 0x00));
  // With bit 1 set, a reset boots the system in flash: the session is over.
  wire_->Send("WFFFFFF64,5A00010B#WFFFFFD00,A500000D#");
  ASSERT_TRUE(wire_->WaitForEnd(2s));
  const Summary summary = wire_->Finish();
  EXPECT_TRUE(summary.reset_seen);
  EXPECT_EQ(summary.ended_by, SessionEnd::Reset);
  EXPECT_EQ(summary.nvm_bits, 0x2u);
}

std::string ReadCommand(std::uint32_t address) {
  char text[16];
  std::snprintf(text, sizeof text, "w%08X,4#", static_cast<unsigned>(address));
  return text;
}

// The host reads the flash a page at a time, every word, each page twice: the flash's bytes in
// address order, the file's over the erased rest, and the flash left as it was.
TEST(FlashRead, GivesTheLoadedFileInAddressOrderOverTheErasedRest) {
  struct Case {
    int flash_pages;
    std::size_t file_size;
  };
  for (const Case& c : {Case{kDefaultFlashPages, kDefaultFlashPages * kFlashPageSize},
                        Case{4, 1001}, Case{2, 600}}) {
    SCOPED_TRACE(std::to_string(c.flash_pages) + " pages, file of " + std::to_string(c.file_size));
    Bytes file(c.file_size);
    // Neighbouring bytes and pages differ: a word or page out of place shows.
    for (std::size_t i = 0; i < file.size(); ++i) {
      file[i] = static_cast<std::uint8_t>(i * 7 + i / kFlashPageSize * 3 + 1);
    }
    Options options;
    options.flash_pages = c.flash_pages;
    VirtualCalculator calculator(options);
    calculator.LoadFlash(file);
    const std::size_t flash_size = static_cast<std::size_t>(c.flash_pages) * kFlashPageSize;
    Bytes expected(flash_size, 0xFF);
    std::copy_n(file.begin(), std::min(file.size(), flash_size), expected.begin());

    Wire wire(calculator);
    wire.Send("\x80\x80#N#");
    ASSERT_EQ(wire.Receive(2), Bytes({'\n', '\r'}));
    Bytes read;
    for (int page = 0; page < c.flash_pages; ++page) {
      std::string commands;
      for (std::uint32_t word = 0; word < kFlashPageSize; word += 4) {
        commands +=
            ReadCommand(kFlashBase + static_cast<std::uint32_t>(page * kFlashPageSize) + word);
      }
      wire.Send(commands);
      const Bytes first = wire.Receive(kFlashPageSize);
      wire.Send(commands);
      ASSERT_EQ(wire.Receive(kFlashPageSize), first) << "page " << page;
      read.insert(read.end(), first.begin(), first.end());
    }
    EXPECT_EQ(read, expected);
    calculator.Stop();
    const Summary summary = wire.Finish();
    EXPECT_EQ(summary.flash_reads, c.flash_pages * 64 * 2);
    EXPECT_EQ(Bytes(calculator.Flash().begin(), calculator.Flash().end()), expected);
  }
}

// Each read fault as the host sees it: after the preparation's read of a register (not counted),
// reads 0 to 4 of the flash at 00100000, 00100004, 00100000, 00100004, 00100000, another read
// of the register, and "N#" to show the monitor still listens.
TEST(FlashRead, FaultsStrikeTheReadOfTheFlashTheyNumber) {
  const Bytes reg = {0, 0, 0, 0};
  const Bytes low = {0x00, 0x01, 0x02, 0x03};
  const Bytes high = {0x04, 0x05, 0x06, 0x07};
  const Bytes bad = {0x01, 0x01, 0x02, 0x03};  // the lowest bit of the first byte flipped
  const Bytes end = {'\n', '\r'};
  struct Case {
    const char* fault;
    std::vector<Bytes> answers;
  };
  const Case cases[] = {
      {nullptr, {reg, low, high, low, high, low, reg, end}},
      {"read-short:1", {reg, low, {0x04, 0x05, 0x06}, low, high, low, reg, end}},
      {"read-short:1:0", {reg, low, low, high, low, reg, end}},
      {"read-flip:0", {reg, bad, high, low, high, low, reg, end}},
      {"read-flip:2", {reg, low, high, bad, high, low, reg, end}},
      {"read-flip:0:always", {reg, bad, high, bad, high, bad, reg, end}},
      {"read-silent:2", {reg, low, high, end}},
      {"read-silent:0", {reg, end}},
      // The older form cuts every read short, the preparation's too.
      {"short-read",
       {{0, 0, 0}, {0, 1, 2}, {4, 5, 6}, {0, 1, 2}, {4, 5, 6}, {0, 1, 2}, {0, 0, 0}, end}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault ? c.fault : "no fault");
    Options options;
    options.flash_pages = 1;
    if (c.fault) options.faults.push_back(*ParseFault(c.fault));
    VirtualCalculator calculator(options);
    calculator.LoadFlash(Bytes({0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07}));
    Wire wire(calculator);
    wire.Send("\x80\x80#N#");
    ASSERT_EQ(wire.Receive(2), end);
    wire.Send(
        "wFFFFF84C,4#w00100000,4#w00100004,4#w00100000,4#w00100004,4#w00100000,4#"
        "wFFFFF84C,4#N#");
    Bytes expected;
    for (const Bytes& answer : c.answers)
      expected.insert(expected.end(), answer.begin(), answer.end());
    // The line end comes last: nothing more or less can hide ahead of it.
    EXPECT_EQ(wire.Receive(expected.size()), expected);
    calculator.Stop();
    EXPECT_EQ(wire.Finish().flash_reads, 5);
  }
}

// A hang-up in each stage: the host gets the last answer due before it and nothing after, its
// writes fail from then on, and the stream does not end cleanly (which would pass for the close
// at a reset) while the host holds its end.
TEST(HangUp, StrikesInTheStageAskedFor) {
  struct Case {
    const char* fault;
    std::vector<std::string> sends;  // the host's commands, each awaiting its answer
    Bytes answers;                   // all the host gets
    std::size_t register_writes;
  };
  const Case cases[] = {
      {"hangup-at:monitor", {"\x80\x80#N#"}, {}, 0},
      {"hangup-at:prepare", {"\x80\x80#N#", "WFFFFFF60,00000100#"}, {'\n', '\r'}, 0},
      {"hangup-at:go", {"\x80\x80#N#", "WFFFFFF60,00000100#", "G00200000#"}, {'\n', '\r'}, 1},
      // The preparation's read is not one of the flash: the second read of the flash is read 1.
      {"read-hangup:1",
       {"\x80\x80#N#", "wFFFFF84C,4#", "w00100000,4#", "w00100004,4#", "w00100008,4#"},
       {'\n', '\r', 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    Options options;
    options.faults.push_back(*ParseFault(c.fault));
    VirtualCalculator calculator(options);
    Wire wire(calculator);
    for (const std::string& command : c.sends) wire.Send(command);
    EXPECT_EQ(wire.ReceiveWhileServing(c.answers.size() + 1), c.answers);
    EXPECT_TRUE(wire.HostWritesFail());
    ASSERT_TRUE(wire.WaitForEnd(2s));
    EXPECT_FALSE(wire.EndOfStream());
    const Summary summary = wire.Finish();
    EXPECT_EQ(summary.ended_by, SessionEnd::Hangup);
    EXPECT_EQ(summary.register_writes.size(), c.register_writes);
  }
}

TEST_F(MonitorLine, AHangUpInTheUploadComesAsBlockOneIsAcknowledged) {
  Options options;
  options.faults.push_back(*ParseFault("hangup-at:upload"));
  Start(options);
  Wake();
  wire_->Send("S00200100,00000100#");
  ASSERT_EQ(wire_->Receive(1), Bytes({'C'}));
  wire_->Send(Block(1, Bytes(128, 0x11)));
  EXPECT_EQ(wire_->ReceiveWhileServing(2), Bytes({0x06}));
  EXPECT_TRUE(wire_->HostWritesFail());
  ASSERT_TRUE(wire_->WaitForEnd(2s));
  EXPECT_FALSE(wire_->EndOfStream());
  EXPECT_EQ(wire_->Finish().ended_by, SessionEnd::Hangup);
}

// Code that never touches the line must not hold the session: a stop, the host closing, or a
// crash each end it.
TEST(RunningCode, NeverReadingTheLineStillLetsTheSessionEnd) {
  enum class Ending { Stop, HostCloses };
  struct Case {
    const char* go;
    Ending ending;
    SessionEnd ended_by;
    bool crashed;
  };
  const Case cases[] = {
      {"G00200000#", Ending::Stop, SessionEnd::Stopped, false},
      {"G00200000#", Ending::HostCloses, SessionEnd::Closed, false},
      {"G00000000#", Ending::HostCloses, SessionEnd::Closed, true},  // nothing mapped there
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.go);
    VirtualCalculator calculator;
    Wire wire(calculator);
    wire.Send("N#");
    ASSERT_EQ(wire.Receive(2), Bytes({'\n', '\r'}));
    // "b ." at 0x00200000.
    wire.Send("W00200000,EAFFFFFE#");
    wire.Send(c.go);
    EXPECT_EQ(wire.ReceiveFor(100ms), Bytes{});
    if (c.ending == Ending::Stop) {
      calculator.Stop();
    } else {
      wire.CloseHost();
    }
    ASSERT_TRUE(wire.WaitForEnd(5s));
    const Summary summary = wire.Finish();
    EXPECT_EQ(summary.ended_by, c.ended_by);
    EXPECT_EQ(!summary.core_error.empty(), c.crashed) << summary.core_error;
  }
}

}  // namespace
}  // namespace tilmo::sim::test
