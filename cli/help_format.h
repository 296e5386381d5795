// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <CLI/CLI.hpp>
#include <cstddef>
#include <string>
#include <vector>

namespace tilmo::cli {

// `text` wrapped at blanks into lines of at most `width` characters (a longer word stands
// alone), its first word at `column` of a line already begun, each later line indented by
// `indent`; a line break in `text` is kept.
std::string Wrapped(const std::string& text, std::size_t width, std::size_t indent,
                    std::size_t column);

// The help texts' layout: every paragraph wrapped to the terminal's width (within bounds that
// keep it readable), an option's value
// named by what it is (NAME, FILE) and nothing of the parser's own bookkeeping beside it (the
// value's type, REQUIRED, which options need or exclude which: the refusals say that).
class HelpFormat final : public CLI::Formatter {
 public:
  explicit HelpFormat(int width);

  std::string make_option(const CLI::Option* option, bool is_positional) const override;
  std::string make_option_opts(const CLI::Option* option) const override;
  std::string make_description(const CLI::App* app) const override;
  std::string make_subcommand(const CLI::App* sub) const override;
  std::string make_footer(const CLI::App* app) const override;

 private:
  // A name in the left column and its text wrapped in the right one.
  std::string Row(const std::string& name, const std::string& text) const;

  std::size_t width_;
};

// A subcommand's footer: its examples (each a command line after the program's name), and
// where the exit statuses are told.
std::string ExamplesFooter(const std::vector<std::string>& examples);

}  // namespace tilmo::cli
