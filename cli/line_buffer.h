// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <streambuf>
#include <string>

namespace tilmo::cli {

// A stream buffer that hands on whole lines: each one, without its line feed, goes to `Line`
// as soon as it is whole; `TakeRest` gives what is left of an unfinished last line.
class LineBuffer : public std::streambuf {
 protected:
  virtual void Line(const std::string& line) = 0;
  std::string TakeRest();

  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* text, std::streamsize count) override;

 private:
  std::string line_;
};

}  // namespace tilmo::cli
