// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/json_lines.h"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>
#include <vector>

namespace tilmo::cli {
namespace {

TEST(JsonString, EscapesWhatJsonMustAndKeepsTheRest) {
  // The raw strings hold the expected JSON exactly as written, backslashes included. Texts with
  // control bytes are built with an explicit length, since a plain literal would end at the
  // embedded zero byte. Where the input is not valid UTF-8, each byte is escaped by itself, so the
  // cut sequence e2 82 becomes two escapes.
  const struct {
    std::string text;
    std::string json;
  } cases[] = {
      {"CV01", R"("CV01")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"C:\\port", R"("C:\\port")"},
      {"a\nb\rc\td", R"("a\nb\rc\td")"},
      {std::string("\x01\x1f\x7f", 3), R"("\u0001\u001f\u007f")"},
      {std::string("nul\0!", 5), R"("nul\u0000!")"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
       "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\""},
      // Not UTF-8: a lone byte, a cut sequence, an overlong form, a surrogate.
      {"\xff", R"("\u00ff")"},
      {"\xc3", R"("\u00c3")"},
      {"\xe2\x82", R"("\u00e2\u0082")"},
      {"\xc0\xaf", R"("\u00c0\u00af")"},
      {"\xed\xa0\x80", R"("\u00ed\u00a0\u0080")"},
  };
  for (const auto& c : cases) EXPECT_EQ(JsonString(c.text), c.json) << c.text;
}

TEST(JsonObject, FieldsInOrder) {
  JsonObject object;
  object.Text("port", "CV01").Integer("page", 12).Decimal("seconds", 1.25);
  object.Bool("resend", false).Null("cause");
  // Fields keep the order of the calls, and a decimal is written with three places, so 1.25
  // becomes 1.250.
  EXPECT_EQ(object.Line(),
            R"({"port":"CV01","page":12,"seconds":1.250,"resend":false,"cause":null})");
}

// Lines from several downloads' threads come out whole.
TEST(JsonLines, EachObjectIsOneWholeLine) {
  std::ostringstream out;
  JsonLines lines(out);
  {
    // The threads join when this vector is destroyed at the end of the inner block, so the stream
    // is read only after all the writers are done.
    std::vector<std::jthread> writers;
    for (int writer = 0; writer < 4; ++writer) {
      writers.emplace_back([&lines, writer] {
        for (int i = 0; i < 200; ++i) {
          lines.Write(JsonObject().Integer("writer", writer).Integer("i", i));
        }
      });
    }
  }
  std::istringstream in(out.str());
  int count = 0;
  for (std::string line; std::getline(in, line); ++count) {
    EXPECT_EQ(line.rfind("{\"writer\":", 0), 0u) << line;
    EXPECT_EQ(line.back(), '}') << line;
  }
  // Four writers with 200 objects each give 800 lines; a torn or merged line would upset this
  // count or the checks on its two ends.
  EXPECT_EQ(count, 800);
}

}  // namespace
}  // namespace tilmo::cli
