// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/client.h"

namespace tilmo::cli::test {

struct Result {
  int code;
  std::string out;
  std::string err;
};

inline Result RunCli(std::vector<const char*> args, StopQuery stop = {}) {
  args.insert(args.begin(), "tilmo-cli");
  std::ostringstream out, err;
  const int code =
      RunClient(static_cast<int>(args.size()), args.data(), out, err, false, std::move(stop));
  return {code, out.str(), err.str()};
}

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A private directory that is also the runtime directory, so that the emulator pipes are the
// test's own; `image` holds a whole image.
class ClientDownload : public ::testing::Test {
 protected:
  // A whole image: it passes every check of the client's.
  inline static const std::string kImage = std::string(131072, '\xA5');

  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "tilmo-cli-XXXXXX").string();
    dir_ = ::mkdtemp(pattern.data());
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    if (saved) saved_ = saved;
    ::setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
    image_ = dir_ + "/os.bin";
    WriteText(image_, kImage);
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

}  // namespace tilmo::cli::test
