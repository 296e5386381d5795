#include "cli/client.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/exit_codes.h"

namespace tilmo::cli {
namespace {

struct Result {
  int code;
  std::string out;
  std::string err;
};

Result RunCli(std::vector<const char*> args) {
  args.insert(args.begin(), "tilmo-cli");
  std::ostringstream out, err;
  const int code = RunClient(static_cast<int>(args.size()), args.data(), out, err, false);
  return {code, out.str(), err.str()};
}

TEST(Client, ArgumentsAndTheirExitCodes) {
  const struct {
    std::vector<const char*> args;
    int code;
    const char* shows;  // in the output or the messages
  } cases[] = {
      {{"--help"}, kExitSuccess, "Exit status:"},
      {{"download", "--help"}, kExitSuccess, "--trace"},
      {{"--version"}, kExitSuccess, "tilmo-cli "},
      {{}, kExitUsage, "A subcommand is required"},
      {{"flash"}, kExitUsage, "subcommand"},
      {{"download"}, kExitUsage, "FILE is required"},
      {{"download", "--port"}, kExitUsage, "port"},
      {{"download", "--port", "CV01", "a", "b"}, kExitUsage, "b"},
  };
  for (const auto& c : cases) {
    const Result result = RunCli(c.args);
    EXPECT_EQ(result.code, c.code) << c.args.size() << " " << result.err;
    EXPECT_NE((result.out + result.err).find(c.shows), std::string::npos)
        << result.out << result.err;
  }
}

class ClientDownload : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "tilmo-cli-XXXXXX").string();
    dir_ = ::mkdtemp(pattern.data());
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    if (saved) saved_ = saved;
    ::setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
    image_ = dir_ + "/os.bin";
    std::ofstream(image_) << "image";
  }
  void TearDown() override {
    if (saved_.empty()) {
      ::unsetenv("XDG_RUNTIME_DIR");
    } else {
      ::setenv("XDG_RUNTIME_DIR", saved_.c_str(), 1);
    }
    std::filesystem::remove_all(dir_);
  }
  std::string dir_, saved_, image_;
};

TEST_F(ClientDownload, AMissingFileOrPipeGivesItsMessageAndCode) {
  Result result = RunCli({"download", "--quiet", "--port", "CV01", "/nonexistent/os.bin"});
  EXPECT_EQ(result.code, kExitNoFile);
  EXPECT_NE(result.err.find("error: Can not find the file\n"), std::string::npos) << result.err;
  EXPECT_EQ(result.out, "");

  result = RunCli({"download", "--quiet", "--port", "CV01", image_.c_str()});
  EXPECT_EQ(result.code, kExitNoConnection);
  EXPECT_NE(result.err.find("error: Error, cound not connect to calculator\n"), std::string::npos)
      << result.err;
  EXPECT_EQ(result.out, "");
}

TEST_F(ClientDownload, TheTraceRecordsTheFailedOpen) {
  const std::string trace = dir_ + "/trace.txt";
  const Result result =
      RunCli({"download", "--quiet", "--trace", trace.c_str(), "--port", "CV01", image_.c_str()});
  EXPECT_EQ(result.code, kExitNoConnection);
  std::ifstream in(trace);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("open CV01 failed"), std::string::npos) << text.str();

  const Result unwritable =
      RunCli({"download", "--trace", "/nonexistent/trace", "--port", "CV01", image_.c_str()});
  EXPECT_EQ(unwritable.code, kExitUsage);
}

}  // namespace
}  // namespace tilmo::cli
