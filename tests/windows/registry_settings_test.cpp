// SPDX-License-Identifier: GPL-2.0-or-later
// The dialog's settings in the registry: what each kind of stored value reads as, and what a
// write leaves in the registry, byte for byte.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/win32/read_until_error.h"
#include "app/win32/registry_settings.h"
#include "app/window_settings.h"

namespace tilmo {
namespace {

// A stored value as the registry holds it.
struct Raw {
  DWORD type = 0;  // 0: missing
  std::string bytes;
  bool operator==(const Raw&) const = default;
};

// Copies the value as it lies in memory, lowest byte first on Windows: 120 gives the bytes 78 00
// 00 00 in hex. That is how REG_DWORD data is stored, so the result can be compared with what Get
// returns.
std::string DwordBytes(std::uint32_t value) {
  return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}
Raw Dword(std::uint32_t value) {
  return {REG_DWORD, DwordBytes(value)};
}
// A text with its terminating zero, as the registry should hold a string.
Raw Text(const std::string& text) {
  // One more than size() takes in the zero that c_str() guarantees, so "120" is held as four
  // bytes.
  return {REG_SZ, std::string(text.c_str(), text.size() + 1)};
}

// GoogleTest finds this function by the argument's type and uses it when a comparison of two Raw
// values fails, so that type and bytes can be read in the message.
void PrintTo(const Raw& raw, std::ostream* out) {
  *out << "type " << raw.type << ", " << ::testing::PrintToString(raw.bytes);
}

// A scratch key of this process under the current user's root, removed afterwards.
class Registry : public ::testing::Test {
 protected:
  // The results are not checked on purpose: RegDeleteKeyA refuses a key that still has subkeys, so
  // the root shared with other test processes stays as long as one of them has its own key there.
  void TearDown() override {
    ::RegDeleteTreeA(HKEY_CURRENT_USER, key_.c_str());
    // The scratch keys above it go once empty; the user's own settings key stays.
    ::RegDeleteKeyA(HKEY_CURRENT_USER, process_key_.c_str());
    ::RegDeleteKeyA(HKEY_CURRENT_USER, kScratchRoot);
  }

  std::string Section() const { return key_ + "\\window"; }

  // Creates the section and the keys above it when they are missing, and replaces a value that is
  // already there. A failed ASSERT leaves only this helper, not the calling test.
  void Put(const std::string& name, const Raw& raw) {
    HKEY section = nullptr;
    ASSERT_EQ(::RegCreateKeyExA(HKEY_CURRENT_USER, Section().c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                nullptr, &section, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(::RegSetValueExA(section, name.c_str(), 0, raw.type,
                               reinterpret_cast<const BYTE*>(raw.bytes.data()),
                               static_cast<DWORD>(raw.bytes.size())),
              ERROR_SUCCESS);
    ::RegCloseKey(section);
  }

  // A missing section and a missing value both come back as an empty Raw of type 0, which equals
  // Raw{} in comparisons.
  Raw Get(const std::string& name) const {
    HKEY section = nullptr;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, Section().c_str(), 0, KEY_READ, &section) !=
        ERROR_SUCCESS) {
      return {};
    }
    Raw raw;
    DWORD size = 0;
    // The first query has no buffer and yields only the type and the size, and the second fetches
    // that many bytes. Nothing is added or cut, so a missing terminator would show.
    if (::RegQueryValueExA(section, name.c_str(), nullptr, &raw.type, nullptr, &size) ==
        ERROR_SUCCESS) {
      raw.bytes.resize(size);
      ::RegQueryValueExA(section, name.c_str(), nullptr, &raw.type,
                         reinterpret_cast<BYTE*>(raw.bytes.data()), &size);
    } else {
      raw = {};
    }
    ::RegCloseKey(section);
    return raw;
  }

  bool KeyExists(const std::string& path) const {
    HKEY key = nullptr;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
      return false;
    }
    ::RegCloseKey(key);
    return true;
  }

  static constexpr char kScratchRoot[] = "Software\\Corvane\\TilmoTest";
  const std::string process_key_ =
      std::string(kScratchRoot) + "\\" + std::to_string(::GetCurrentProcessId());
  // Built from process_key_, so it must stay declared after it: members are initialised in the
  // order of their declaration.
  const std::string key_ =
      process_key_ + "\\" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
};

TEST_F(Registry, AMissingKeyIsCreatedAndEveryValueReadsAsItsDefault) {
  ASSERT_FALSE(KeyExists(key_));
  RegistrySettings store(key_);
  EXPECT_TRUE(KeyExists(key_));
  EXPECT_EQ(store.ReadInteger("top", 111), 111);
  EXPECT_EQ(store.ReadString("com", "none"), "none");
  // Reading creates no section.
  EXPECT_FALSE(KeyExists(Section()));
}

TEST_F(Registry, AnIntegerIsReadFromADoubleWordOrFromDecimalText) {
  // A double word is taken as signed, so 0xFFFFFFF6 reads as -10. Text may have blanks around the
  // number and a sign. Trailing letters, an empty text and a number beyond the range of int such
  // as 99999999999 give the default.
  const struct {
    Raw stored;
    int read;  // with the default 5
  } cases[] = {
      {Dword(120), 120},
      {Dword(0xFFFFFFF6u), -10},
      {Text("120"), 120},
      {Text(" -7 "), -7},
      {Text("+3"), 3},
      {{REG_SZ, "42"}, 42},  // stored without its terminator
      {{REG_EXPAND_SZ, std::string("64", 3)}, 64},
      {Text("12a"), 5},
      {Text(""), 5},
      {Text("99999999999"), 5},
  };
  for (const auto& c : cases) {
    Put("top", c.stored);
    RegistrySettings store(key_);
    EXPECT_EQ(store.ReadInteger("top", 5), c.read) << ::testing::PrintToString(c.stored);
  }
}

TEST_F(Registry, AValueOfAnotherKindCannotBeReadAndSaysWhich) {
  // Unlike text that is no number, a value of the wrong kind must throw and not fall back on the
  // default. The right type is not enough either: a REG_DWORD of two bytes is refused as well.
  const struct {
    Raw stored;
    bool as_integer;
  } cases[] = {
      {{REG_BINARY, DwordBytes(120)}, true},
      {{REG_QWORD, std::string(8, '\0')}, true},
      {{REG_DWORD, std::string(2, '\0')}, true},
      {{REG_MULTI_SZ, std::string("1\0\0", 3)}, true},
      {Dword(3), false},
      {{REG_BINARY, "COM3"}, false},
  };
  for (const auto& c : cases) {
    Put("width", c.stored);
    RegistrySettings store(key_);
    try {
      if (c.as_integer) {
        store.ReadInteger("width", 0);
      } else {
        store.ReadString("width", "");
      }
      // Reached only if the read did not throw. The failure is recorded and the loop goes on to
      // the next kind.
      ADD_FAILURE() << "read " << ::testing::PrintToString(c.stored);
    } catch (const RegistryError& error) {
      EXPECT_NE(std::string(error.what()).find("\"width\""), std::string::npos) << error.what();
    }
  }
}

TEST_F(Registry, AnIntegerIsWrittenAsADoubleWordUnlessItIsStoredAsText) {
  const struct {
    Raw before;
    Raw after;  // of writing 135
  } cases[] = {
      {{}, Dword(135)},
      {Dword(7), Dword(135)},
      {Text("120"), Text("135")},
      {Text("not a number"), Text("135")},
      {{REG_BINARY, "xy"}, Dword(135)},
  };
  // The key is cleared for each case, because the kind already stored decides how the number is
  // written and a value left from the case before would change the result.
  for (const auto& c : cases) {
    ::RegDeleteTreeA(HKEY_CURRENT_USER, key_.c_str());
    if (c.before.type != 0) Put("left", c.before);
    RegistrySettings store(key_);
    // Text stays text even if it held no number, whereas binary data is replaced by a double word.
    store.WriteInteger("left", 135);
    EXPECT_EQ(Get("left"), c.after) << ::testing::PrintToString(c.before);
  }
  RegistrySettings store(key_);
  // No case has stored this name, so it becomes a double word, and -1 keeps its bits as
  // 0xFFFFFFFF.
  store.WriteInteger("height", -1);
  EXPECT_EQ(Get("height"), Dword(0xFFFFFFFFu));
}

TEST_F(Registry, TextsAreStoredZeroTerminatedAndReadBack) {
  RegistrySettings store(key_);
  // The empty text must be stored as a single zero byte and not as a missing value, or the read
  // would give "default". The \xe9 bytes check that characters beyond ASCII come back unchanged.
  for (const std::string text : {"COM3", "", "C:\\images\\os 2.bin", "\xe9t\xe9.bin"}) {
    store.WriteString("lastosdownloaded", text);
    EXPECT_EQ(Get("lastosdownloaded"), Text(text));
    EXPECT_EQ(store.ReadString("lastosdownloaded", "default"), text);
  }
}

TEST_F(Registry, AValueThatCannotBeWrittenSaysSo) {
  RegistrySettings store(key_);
  // The registry takes value names of at most 16383 characters.
  const std::string name(20000, 'n');
  EXPECT_THROW(store.WriteInteger(name, 1), RegistryError);
  EXPECT_THROW(store.WriteString(name, "COM3"), RegistryError);
}

TEST_F(Registry, AClosedDialogLeavesTheSevenValuesInTheirKinds) {
  {
    RegistrySettings store(key_);
    WindowSettings settings;
    // The order is left, top, width, height, as the checks below show.
    settings.frame = {195, 111, 321, 202};
    settings.recent_files = {"C:\\a.bin", "D:\\os\\b.bin"};
    settings.last_file = "C:\\a.bin";
    WriteWindowSettings(store, settings, "COM3");
  }
  EXPECT_EQ(Get("top"), Dword(111));
  EXPECT_EQ(Get("width"), Dword(321));
  EXPECT_EQ(Get("left"), Dword(195));
  EXPECT_EQ(Get("height"), Dword(202));
  // The list is one text with CR LF after each entry, the last one included.
  EXPECT_EQ(Get("osdownloaded"), Text("C:\\a.bin\r\nD:\\os\\b.bin\r\n"));
  EXPECT_EQ(Get("lastosdownloaded"), Text("C:\\a.bin"));
  EXPECT_EQ(Get("com"), Text("COM3"));

  RegistrySettings store(key_);
  const WindowSettings read = ReadWindowSettings(store, {0, 0, 1, 1});
  EXPECT_EQ(read.recent_files, (std::vector<std::string>{"C:\\a.bin", "D:\\os\\b.bin"}));
  EXPECT_EQ(ReadSavedConnection(store), "COM3");
}

TEST_F(Registry, APlaceKeptAsTextStaysText) {
  Put("top", Text("120"));
  Put("osdownloaded", Text("one.bin"));  // a list without its last line end
  RegistrySettings store(key_);
  // Only the top is stored, so the rest of the frame comes from the defaults passed here.
  const WindowSettings read = ReadWindowSettings(store, {10, 20, 300, 200});
  EXPECT_EQ(read.frame.top, 120);
  EXPECT_EQ(read.frame.left, 10);
  EXPECT_EQ(read.recent_files, std::vector<std::string>{"one.bin"});
  // Writing back keeps the top as text, creates the left as a double word and gives the list the
  // line end it lacked.
  WriteWindowSettings(store, read, "");
  EXPECT_EQ(Get("top"), Text("120"));
  EXPECT_EQ(Get("left"), Dword(10));
  EXPECT_EQ(Get("osdownloaded"), Text("one.bin\r\n"));
  EXPECT_EQ(Get("com"), Text(""));
}

// The expected frames fix the order of reading: top, width, left, height, osdownloaded,
// lastosdownloaded. With a bad left, top 150 and width 400 are already read, while left and height
// keep their defaults 10 and 200 although a good height of 250 is stored.
TEST_F(Registry, TheStartStopsAtAValueItCannotReadKeepingWhatCameBefore) {
  // Each value that cannot be read, and what the start has read by then.
  const struct {
    const char* bad;
    Raw stored;
    StoredFrame frame;
    std::size_t recent_files;
  } cases[] = {
      {"top", {REG_BINARY, "\x01\x02"}, {10, 20, 300, 200}, 0},
      {"left", {REG_BINARY, "\x01\x02"}, {10, 150, 400, 200}, 0},
      {"height", {REG_QWORD, std::string(8, '\0')}, {60, 150, 400, 200}, 0},
      {"lastosdownloaded", Dword(1), {60, 150, 400, 250}, 2},
  };
  for (const auto& c : cases) {
    ::RegDeleteTreeA(HKEY_CURRENT_USER, key_.c_str());
    Put("top", Text("150"));
    Put("width", Dword(400));
    Put("left", Dword(60));
    Put("height", Dword(250));
    Put("osdownloaded", Text("a.bin\r\nb.bin\r\n"));
    Put("lastosdownloaded", Text("b.bin"));
    // Comes after the good values because it replaces one of them.
    Put(c.bad, c.stored);
    RegistrySettings registry(key_);
    // Holds back the error that the registry store would throw, so ReadWindowSettings still
    // returns and the error can be asked for afterwards.
    ReadUntilError store(registry);
    const WindowSettings read = ReadWindowSettings(store, {10, 20, 300, 200});
    EXPECT_EQ(read.frame.left, c.frame.left) << c.bad;
    EXPECT_EQ(read.frame.top, c.frame.top) << c.bad;
    EXPECT_EQ(read.frame.width, c.frame.width) << c.bad;
    EXPECT_EQ(read.frame.height, c.frame.height) << c.bad;
    EXPECT_EQ(read.recent_files.size(), c.recent_files) << c.bad;
    // Empty in each case, as this value is read last: the start has stopped before it or stops at
    // it.
    EXPECT_EQ(read.last_file, "") << c.bad;
    // An ASSERT, because the next check reads through the error and needs one to be there.
    ASSERT_TRUE(store.Error()) << c.bad;
    EXPECT_NE(std::string(store.Error()->what()).find(std::string("\"") + c.bad + "\""),
              std::string::npos)
        << store.Error()->what();
  }
}

}  // namespace
}  // namespace tilmo
