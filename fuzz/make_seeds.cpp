// SPDX-License-Identifier: GPL-2.0-or-later
// Writes the seed corpora into the directory given (fuzz/corpus): real exchanges between the
// host code and the test suite's fake calculator, recorded on the line, and a few variants.
//   fuzz_make_seeds fuzz/corpus
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/agent_exchange_case.h"
#include "fuzz/host_download_case.h"
#include "fuzz/host_download_run.h"
#include "fuzz/host_images.h"
#include "fuzz/line_faults.h"
#include "fuzz/reply_script.h"
#include "tests/support/fake_calculator.h"

namespace {

namespace fs = std::filesystem;
using namespace tilmo::fuzz;
using tilmo::test::FakeCalculator;
using tilmo::test::ScriptedChannel;
using tilmo::test::VirtualClock;
using Bytes = std::vector<std::uint8_t>;

// Turns exchanges into corpus files, a subdirectory for each kind of input. Record plays a
// download against the fake calculator and packs the replies into an input, which must pass
// Replays before HostSeeds writes it; fault and agent seeds are written only if their faults all
// strike. MonitorSeeds and XModemSeeds cut their seeds out of the full-image exchange that
// HostSeeds hands back, so HostSeeds has to run first. A failed check ends the program, and seeds
// written before it stay on disk.
void WriteSeed(const fs::path& dir, const std::string& name, const Bytes& bytes) {
  fs::create_directories(dir);
  std::ofstream(dir / name, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  std::printf("%s/%s: %zu bytes\n", dir.c_str(), name.c_str(), bytes.size());
}

// A std::string passes through with its zero bytes, which the binary blocks in XModemSeeds rely
// on; a literal would end at its first zero.
Bytes Text(std::string_view text) {
  return {text.begin(), text.end()};
}

// Takes the events from `from` up to but not including `to`, clipped to the transcript's length,
// and skips what the host read.
Bytes Joined(const Transcript& transcript, std::size_t from, std::size_t to) {
  Bytes bytes;
  for (std::size_t e = from; e < to && e < transcript.size(); ++e) {
    if (transcript[e].from_host) {
      bytes.insert(bytes.end(), transcript[e].bytes.begin(), transcript[e].bytes.end());
    }
  }
  return bytes;
}

// Everything the host sent, in order: the line keeps no write boundaries.
std::string HostStream(const Transcript& transcript) {
  const Bytes bytes = Joined(transcript, 0, transcript.size());
  return {bytes.begin(), bytes.end()};
}

struct Recorded {
  HostDownload run;
  Bytes input;  // the host download fuzz input that replays the same replies
};

// InputBudget needs the input's size, which is not known until the replies have been recorded, so
// recording gets a fixed allowance of 20000 writes and 320000 reads.
constexpr LineBudget kRecordBudget{kMaxHostWrites, kMaxHostWrites * 16};

// Whether the fuzz target, given the seed, goes through the exchange it was recorded from.
bool Replays(ImageFiles& images, const Recorded& recorded) {
  const std::uint8_t options = recorded.input.front();
  ReplyScript script(std::span(recorded.input).subspan(1));
  const HostDownload again = RunHostDownload(
      images.Get(options).path,
      [&script](ScriptedChannel& far, std::span<const std::uint8_t>) { script.AnswerTurn(far); },
      kRecordBudget, (options & kHangUpEndsSession) != 0);
  // The outcome alone would not do, as different exchanges can end alike. The transcripts are
  // compared event by event, which includes where each write was cut and the reads that got
  // nothing.
  return again.result.outcome == recorded.run.result.outcome &&
         again.transcript == recorded.run.transcript;
}

// Runs a download against the fake calculator and records what it answered to each turn.
Recorded Record(ImageFiles& images, std::uint8_t options,
                const std::function<void(FakeCalculator&)>& arrange) {
  FakeCalculator calculator;
  if (arrange) arrange(calculator);
  VirtualClock shadow_clock;
  // The fake calculator writes its answers to this second channel instead of the live one, so that
  // they can be drained, stored and only then passed on to the host.
  ScriptedChannel shadow(shadow_clock);
  const auto answer = calculator.Responder();
  std::vector<Bytes> replies;
  const auto far_end = [&](ScriptedChannel& far, std::span<const std::uint8_t> bytes) {
    answer(shadow, bytes);
    Bytes reply;
    std::uint8_t chunk[256];
    for (;;) {
      const std::int32_t got = shadow.Read(chunk, tilmo::Timeout{0});
      reply.insert(reply.end(), chunk, chunk + got);
      // A chunk that is not full means that the channel is drained. A reply of 300 bytes takes two
      // reads (256 and 44), one of exactly 256 also takes two, the second returning nothing.
      if (got < static_cast<std::int32_t>(sizeof chunk)) break;
    }
    far.Answer(reply);
    // Moved only after the live channel has been given the reply. Silent turns are stored as well,
    // as empty replies, so that an index in `replies` stays the number of its turn.
    replies.push_back(std::move(reply));
  };
  Recorded recorded;
  recorded.run = RunHostDownload(images.Get(options).path, far_end, kRecordBudget,
                                 (options & kHangUpEndsSession) != 0);
  // The layout that RunHostDownloadCase reads: the options first, then the reply records. Bit 7
  // has to be clear in them, or the records would be taken for line faults.
  recorded.input.push_back(options);
  const Bytes records = EncodeReplies(replies);
  recorded.input.insert(recorded.input.end(), records.begin(), records.end());
  return recorded;
}

bool HostSeeds(const fs::path& dir, ImageFiles& images, Transcript& full_exchange) {
  struct Seed {
    const char* name;
    std::uint8_t options;
    // May be empty, for a calculator that behaves normally; Record tests it before the call.
    std::function<void(FakeCalculator&)> arrange;
  };
  // The options are plain selectors, with the emulator bit where wanted: full_image has 0x2C (size
  // 12, content 2), its emulator variant 0x1C | 0x40 = 0x5C.
  const Seed seeds[] = {
      {"full_image", ImageSelector(kSizeFullImage, 2), {}},
      {"full_image_every_byte_value_emulator",
       static_cast<std::uint8_t>(ImageSelector(kSizeFullImage, 1) | kHangUpEndsSession),
       {}},
      {"three_pages", ImageSelector(kSizeThreePages, 2), {}},
      {"one_byte", ImageSelector(kSizeOneByte, 0), {}},
      {"page_lost", ImageSelector(kSizeThreePages, 2), [](auto& c) { c.silent_after_page = 1; }},
      {"short_read", ImageSelector(kSizeThreePages, 2), [](auto& c) { c.read_reply_bytes = 3; }},
      {"monitor_silent", ImageSelector(kSizeOneByte, 0),
       [](auto& c) { c.monitor_answers = false; }},
  };
  for (const Seed& seed : seeds) {
    Recorded recorded = Record(images, seed.options, seed.arrange);
    if (!Replays(images, recorded)) {
      std::fprintf(stderr, "%s: the seed does not replay its exchange\n", seed.name);
      return false;
    }
    WriteSeed(dir, seed.name, recorded.input);
    // The monitor and XModem seeds search this transcript for the host's commands, so the name
    // here must stay the same as the one in the table.
    if (std::string_view(seed.name) == "full_image") full_exchange = recorded.run.transcript;
  }
  return true;
}

using Kind = LineFault::Kind;
// The images most fault seeds use.
constexpr std::uint8_t kFullNoise = ImageSelector(kSizeFullImage, 2);
// Zeros make a lost byte hard to notice: the bytes that move up into its place are equal to it for
// as long as the page's data lasts.
constexpr std::uint8_t kFullZeros = ImageSelector(kSizeFullImage, 0);
constexpr std::uint8_t kThreePages = ImageSelector(kSizeThreePages, 2);

// A seed for a calculator behind a faulty line: the options, then the line's faults.
struct FaultSeed {
  const char* name;
  std::uint8_t options;
  // In ascending order of `at`, or EncodeLineFaults throws; the distance between neighbours must
  // fit in 18 bits.
  std::vector<LineFault> faults;
};

// Writes the seeds, `more_options` added to each, once `struck` has run each and seen every one
// of its faults reach the loader.
bool WriteFaultSeeds(const fs::path& dir, std::span<const FaultSeed> seeds,
                     std::uint8_t more_options,
                     const std::function<std::size_t(const Bytes&)>& struck) {
  for (const FaultSeed& seed : seeds) {
    // For the classic loader this adds bit 7: the options 0x5C become 0xDC, and the target then
    // reads the rest as faults instead of replies.
    Bytes input = {static_cast<std::uint8_t>(seed.options | more_options)};
    const Bytes faults = EncodeLineFaults(seed.faults);
    input.insert(input.end(), faults.begin(), faults.end());
    // The counts must be equal. FaultyLine reports several flips of one byte as a single fault and
    // does not report a fault beyond the last byte sent, so the tables give each flip its own byte
    // within the exchange.
    if (struck(input) != seed.faults.size()) {
      std::fprintf(stderr, "%s: the faults do not all reach the loader\n", seed.name);
      return false;
    }
    WriteSeed(dir, seed.name, input);
  }
  return true;
}

// Seeds for the calculator behind a faulty line with the classic loader.
bool LoaderSeeds(const fs::path& dir, ImageFiles& images) {
  constexpr std::uint64_t kFrame = 257;
  // Frames are counted from page 0, so the last of a full image starts at 511 * 257 = 131327. In
  // the same way kFrame + 40 = 297 lies in page 1, and kFrame - 1 = 256 is the final byte of page
  // 0's frame.
  constexpr std::uint64_t kLastFrame = 511 * kFrame;
  const FaultSeed seeds[] = {
      {"loader_full_image", kFullNoise, {}},
      {"loader_full_image_every_byte_value_emulator",
       static_cast<std::uint8_t>(ImageSelector(kSizeFullImage, 1) | kHangUpEndsSession),
       {}},
      {"loader_flip_in_page_1", kThreePages, {{Kind::Flip, 0x20, kFrame + 40}}},
      {"loader_two_flips_of_one_bit",
       kThreePages,
       {{Kind::Flip, 0x02, kFrame + 40}, {Kind::Flip, 0x02, kFrame + 90}}},
      {"loader_extra_byte_in_page_2", kFullNoise, {{Kind::Insert, 0x5A, 2 * kFrame + 100}}},
      {"loader_extra_byte_in_page_510", kFullNoise, {{Kind::Insert, 0x5A, 510 * kFrame + 3}}},
      {"loader_lost_byte_in_page_1", kThreePages, {{Kind::Drop, 0, kFrame + 7}}},
      {"loader_lost_byte_in_last_page", kFullZeros, {{Kind::Drop, 0, kLastFrame + 30}}},
      {"loader_lost_bytes_in_last_page",
       kFullZeros,
       {{Kind::Drop, 0, kLastFrame + 30}, {Kind::Drop, 0, kLastFrame + 31}}},
      {"loader_lost_three_bytes_in_last_page",
       kFullZeros,
       {{Kind::Drop, 0, kLastFrame + 1},
        {Kind::Drop, 0, kLastFrame + 2},
        {Kind::Drop, 0, kLastFrame + 3}}},
      {"loader_stray_byte_after_y", kThreePages, {{Kind::Stray, 0x3F, kFrame - 1}}},
      {"loader_stray_y_ahead_of_a_refusal",
       kThreePages,
       {{Kind::Flip, 0x01, kFrame + 3}, {Kind::Stray, 'Y', kFrame + 4}}},
  };
  return WriteFaultSeeds(dir, seeds, kLoaderBehindLine, [&images](const Bytes& input) {
    const HostDownloadCase run = RunHostDownloadCase(images, input, kRecordBudget);
    // The device exists here because WriteFaultSeeds has set bit 7. Without a loader the count is
    // 0, which turns down each seed that asks for faults.
    return run.device->Loader() == nullptr ? 0 : run.device->Struck().size();
  });
}

// Seeds for the exchange with the agent: each operation on a clean line, and a fault or two of
// each kind, both ways, in the sums, a write frame, a 'Y', a read's page frame, the 'K' and the
// 'D'; and a page write that the flash lost.
bool AgentSeeds(const fs::path& dir, ImageFiles& images) {
  // The host's bytes: 'S' and 'B' (13 bytes each), then write frames of 269 bytes.
  constexpr std::uint64_t kFirstWriteFrame = 26;
  // The second write frame starts at 26 + 269 = 295, so the two bytes lost at its offsets 40 and
  // 41 are bytes 335 and 336 of the host's stream.
  constexpr std::uint64_t kWriteFrame = 269;
  // The agent's bytes: "A1", then the sums of three pages (15 bytes) and the 'B'.
  constexpr std::uint64_t kSums = 2;
  // The sums take 4 bytes a page and 3 more: 3 * 4 + 3 = 15 here, 512 * 4 + 3 = 2051 for a full
  // image. The first 'Y' is thus at 18, and as each takes 3 bytes, the next one is at 21.
  constexpr std::uint64_t kFirstY = kSums + 15 + 1;
  // A full image's sums are 2051 bytes: the 'B', 512 'Y's, the probe's 'X', then the 'K'.
  constexpr std::uint64_t kFullCheck = 2 + 2051 + 1 + 512 * 3 + 3;
  // These two hide the file's constants of the same names, so a change to those does not reach the
  // agent's seeds.
  constexpr std::uint8_t kFullNoise = ImageSelector(kSizeFullImage, 2);
  constexpr std::uint8_t kThreePages = ImageSelector(kSizeThreePages, 2);
  using enum AgentOperation;
  using enum FlashBefore;
  struct Seed {
    const char* name;
    AgentExchangeInput input;
  };
  // The first fault list of an entry strikes the host's bytes, the second the agent's, and each
  // counts positions in its own stream. Page frames of a read are 261 bytes after the 2 of "A1",
  // so 2 + 261 + 100 = 363 falls in the second frame.
  const Seed seeds[] = {
      {"agent_write_full_image", {Write, Erased, 0, kFullNoise, 0, 1, {}, {}}},
      {"agent_write_pages_that_differ", {Write, NearImage, 3, kFullNoise, 0, 1, {}, {}}},
      {"agent_write_all_pages_short_image", {WriteAll, Image, 0, kThreePages, 0, 1, {}, {}}},
      {"agent_read_pages", {Read, OlderSystem, 0, kFullNoise, 101, 40, {}, {}}},
      {"agent_compare", {Compare, NearImage, 5, kFullNoise, 0, 1, {}, {}}},
      {"agent_write_flip_in_frame",
       {Write,
        OlderSystem,
        0,
        kThreePages,
        0,
        1,
        {{Kind::Flip, 0x10, kFirstWriteFrame + 100}},
        {}}},
      {"agent_write_lost_bytes_in_frame",
       {Write,
        Erased,
        0,
        kThreePages,
        0,
        1,
        {{Kind::Drop, 0, kFirstWriteFrame + kWriteFrame + 40},
         {Kind::Drop, 0, kFirstWriteFrame + kWriteFrame + 41}},
        {}}},
      {"agent_write_extra_sync_in_frame",
       {Write, Erased, 0, kThreePages, 0, 1, {{Kind::Insert, 0xA5, kFirstWriteFrame + 7}}, {}}},
      {"agent_write_stray_y_back",
       {Write, Erased, 0, kThreePages, 0, 1, {{Kind::Stray, 'Y', kFirstWriteFrame + 3}}, {}}},
      {"agent_write_sums_garbled",
       {Write, NearImage, 0, kThreePages, 0, 1, {}, {{Kind::Flip, 0x04, kSums + 6}}}},
      {"agent_write_y_lost",
       {Write, Erased, 0, kThreePages, 0, 1, {}, {{Kind::Drop, 0, kFirstY + 3}}}},
      {"agent_write_extra_byte_ahead_of_y",
       {Write, Erased, 0, kThreePages, 0, 1, {}, {{Kind::Insert, 'X', kFirstY}}}},
      {"agent_write_hang_up_while_writing",
       {Write, OlderSystem, 0, kThreePages, 0, 1, {}, {{Kind::Stray, 0, kFirstY + 4}}}},
      {"agent_write_check_garbled",
       {Write, Erased, 0, kFullNoise, 0, 1, {}, {{Kind::Flip, 0x80, kFullCheck + 2}}}},
      {"agent_write_done_lost",
       {Write, Erased, 0, kFullNoise, 0, 1, {}, {{Kind::Drop, 0, kFullCheck + 6 + 3}}}},
      {"agent_write_page_the_flash_lost", {Write, NearImage, 1, kFullNoise, 0, 1, {}, {}, 20}},
      {"agent_read_page_garbled",
       {Read, OlderSystem, 0, kFullNoise, 10, 5, {}, {{Kind::Flip, 0x01, 2 + 261 + 100}}}},
      {"agent_read_byte_lost_then_hang_up",
       {Read,
        OlderSystem,
        0,
        kFullNoise,
        10,
        5,
        {},
        {{Kind::Drop, 0, 2 + 261 * 2 + 7}, {Kind::Stray, 0, 2 + 261 * 4}}}},
      {"agent_compare_sums_garbled",
       {Compare, NearImage, 5, kFullNoise, 0, 1, {}, {{Kind::Flip, 0x01, kSums + 10}}}},
      {"agent_compare_flip_in_command",
       {Compare, NearImage, 0, kFullNoise, 0, 1, {{Kind::Flip, 0x01, 4}}, {}}},
  };
  for (const Seed& seed : seeds) {
    const Bytes input = EncodeAgentExchangeInput(seed.input);
    const AgentExchangeCase run = RunAgentExchangeCase(images, input, kRecordBudget);
    // One total covers both directions. It falls short when the exchange ends before a fault's
    // position is reached, for instance after a frame length has changed and the constants above
    // have not.
    if (run.device->Struck().size() != seed.input.to_agent.size() + seed.input.to_host.size()) {
      std::fprintf(stderr, "%s: the faults do not all strike the exchange\n", seed.name);
      return false;
    }
    WriteSeed(dir, seed.name, input);
  }
  return true;
}

void MonitorSeeds(const fs::path& dir, const Transcript& exchange) {
  const std::string sent = HostStream(exchange);
  // Must occur in the recorded stream. The seed is cut right behind its '#', so it leaves out all
  // that the host sends to the page loader once that is running.
  const std::string go = "G00200B40#";
  // No command of the preparation holds an "S": the first one starts the receive command.
  WriteSeed(dir, "download_to_go", Text(sent.substr(0, sent.find(go) + go.size())));
  WriteSeed(dir, "preparation", Text(sent.substr(0, sent.find('S'))));
  // Each hex escape ends where the next character is no hex digit, here at the backslash and the
  // '#'; a digit or a letter from A to F put there would be drawn into the escape.
  WriteSeed(dir, "boot_bit_and_reset", Text("\x80\x80#N#WFFFFFF64,5A00010B#WFFFFFD00,A500000D#"));
  WriteSeed(dir, "reboot_then_reads",
            Text("N#WFFFFFD00,A500000D#w00200000,4#N#W00200000,12345678#w00200000,8#"
                 "wFFFFFF68,4#G00200000#N#"));
}

void XModemSeeds(const fs::path& dir, const Transcript& exchange) {
  const std::string sent = HostStream(exchange);
  const std::size_t receive = sent.find('S');
  const std::size_t command_end = sent.find('#', receive) + 1;
  // The length is the hexadecimal number between the comma and the '#', where stoul stops. For 400
  // it is 1024 bytes, or 8 blocks, and 8 * 133 + 1 = 1065 bytes on the line with the EOT.
  const auto length = std::stoul(sent.substr(sent.find(',', receive) + 1), nullptr, 16);
  // The low 16 bits of the length, most significant byte first: 1024 becomes 0x04, 0x00.
  const Bytes header = {static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
  // A block is 133 bytes on the line: header, data, CRC; EOT follows the last.
  const Bytes blocks = Text(sent.substr(command_end, length / 128 * 133 + 1));
  // Kept apart because the seeds below repeat or damage just this block. The upload must be at
  // least 128 bytes long, or there would be no whole block to copy.
  const Bytes first_block(blocks.begin(), blocks.begin() + 133);
  const Bytes rest(blocks.begin() + 133, blocks.end());

  Bytes upload = header;
  upload.insert(upload.end(), first_block.begin(), first_block.end());
  upload.insert(upload.end(), rest.begin(), rest.end());
  WriteSeed(dir, "page_loader_upload", upload);

  // The same block number arrives twice in a row, as it does in XModem when the sender misses an
  // acknowledgement and sends the block again.
  Bytes repeated = header;
  for (int i = 0; i < 2; ++i)
    repeated.insert(repeated.end(), first_block.begin(), first_block.end());
  repeated.insert(repeated.end(), rest.begin(), rest.end());
  WriteSeed(dir, "first_block_repeated", repeated);

  Bytes corrupted = header;
  Bytes bad = first_block;
  // The last byte belongs to the CRC, so the data and the block number stay intact and only the
  // checksum disagrees. The good copy follows, as a sender would repeat it.
  bad.back() ^= 0x01;
  corrupted.insert(corrupted.end(), bad.begin(), bad.end());
  corrupted.insert(corrupted.end(), first_block.begin(), first_block.end());
  corrupted.insert(corrupted.end(), rest.begin(), rest.end());
  WriteSeed(dir, "bad_crc_then_good", corrupted);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
    // Status 2 is a wrong call; status 1, below, means that a seed did not do what it was made
    // for.
    return 2;
  }
  const fs::path out(argv[1]);
  // One set serves all the calls that need images, so each file is written once; the directory
  // goes when main returns, on the failing ways out too.
  ImageFiles images;
  Transcript exchange;
  if (!HostSeeds(out / "host_download", images, exchange)) return 1;
  if (!LoaderSeeds(out / "host_download", images)) return 1;
  if (!AgentSeeds(out / "agent_exchange", images)) return 1;
  MonitorSeeds(out / "sim_monitor", exchange);
  XModemSeeds(out / "sim_xmodem", exchange);
  return 0;
}
