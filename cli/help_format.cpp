// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/help_format.h"

#include <algorithm>
#include <sstream>

namespace tilmo::cli {

namespace {

// Narrower than this, the right column would hold a word or two a line.
constexpr std::size_t kNarrowest = 40;
// Wider than this, lines of prose get hard to follow from one end to the other.
constexpr std::size_t kWidest = 100;
constexpr std::size_t kNameColumn = 24;

// One line of `text` (no line break in it) wrapped, its first word at `column`.
std::string WrappedLine(const std::string& line, std::size_t width, std::size_t indent,
                        std::size_t column) {
  std::string out;
  std::istringstream words(line);
  // A line's own leading blanks (a table's indent) stay.
  const std::size_t lead = line.find_first_not_of(' ');
  if (lead == std::string::npos) return line;
  out.assign(lead, ' ');
  column += lead;
  bool first = true;
  for (std::string word; words >> word;) {
    if (!first && column + 1 + word.size() > width) {
      out += '\n' + std::string(indent, ' ');
      column = indent;
      first = true;
    }
    if (!first) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
    first = false;
  }
  return out;
}

// How much of a footer line stands as it is, and where its wrapped rest starts: a table row
// keeps its codes and its gap ("     3  no such image file") and continues under its text;
// an indented line (an example) continues a little further in, prose under itself.
struct Hang {
  std::size_t kept;
  std::size_t indent;
};
Hang HangOf(const std::string& line) {
  const std::size_t lead = std::min(line.find_first_not_of(' '), line.size());
  const std::size_t gap = line.find("  ", lead);
  if (gap != std::string::npos) {
    const std::size_t text = line.find_first_not_of(' ', gap);
    if (text != std::string::npos) return {text, text};
  }
  return {lead, lead == 0 ? 0 : lead + 2};
}

}  // namespace

std::string Wrapped(const std::string& text, std::size_t width, std::size_t indent,
                    std::size_t column) {
  std::string out;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    if (start > 0) out += '\n' + std::string(indent, ' ');
    out +=
        WrappedLine(text.substr(start, end - start), width, indent, start == 0 ? column : indent);
    start = end + 1;
  }
  return out;
}

HelpFormat::HelpFormat(int width)
    : width_(std::clamp(static_cast<std::size_t>(std::max(width, 0)), kNarrowest, kWidest)) {
  column_width(kNameColumn);
}

std::string HelpFormat::Row(const std::string& name, const std::string& text) const {
  const std::string left = "  " + name;
  if (text.empty()) return left + '\n';
  // A long name gets a line of its own.
  const std::string gap = left.size() + 1 >= column_width_
                              ? '\n' + std::string(column_width_, ' ')
                              : std::string(column_width_ - left.size(), ' ');
  return left + gap + Wrapped(text, width_, column_width_, column_width_) + '\n';
}

std::string HelpFormat::make_option(const CLI::Option* option, bool is_positional) const {
  return Row(make_option_name(option, is_positional) + make_option_opts(option),
             make_option_desc(option));
}

std::string HelpFormat::make_option_opts(const CLI::Option* option) const {
  if (option->get_positional() || option->get_type_size() == 0) return {};
  return " " + option->get_type_name();
}

std::string HelpFormat::make_description(const CLI::App* app) const {
  const std::string& description = app->get_description();
  return description.empty() ? std::string() : Wrapped(description, width_, 0, 0) + "\n\n";
}

std::string HelpFormat::make_subcommand(const CLI::App* sub) const {
  // The first sentence: the subcommand's own help says the rest.
  const std::string& description = sub->get_description();
  const std::size_t end = description.find(". ");
  return Row(sub->get_display_name(true),
             end == std::string::npos ? description : description.substr(0, end + 1));
}

std::string HelpFormat::make_footer(const CLI::App* app) const {
  const std::string& footer = app->get_footer();
  if (footer.empty()) return {};
  std::string out;
  std::istringstream lines(footer);
  for (std::string line; std::getline(lines, line);) {
    const Hang hang = HangOf(line);
    out += line.substr(0, hang.kept) +
           Wrapped(line.substr(hang.kept), width_, hang.indent, hang.kept) + '\n';
  }
  return out;
}

std::string ExamplesFooter(const std::vector<std::string>& examples) {
  std::string footer = "Examples:\n";
  for (const std::string& example : examples) footer += "  tilmo-cli " + example + '\n';
  return footer + "\nExit statuses: tilmo-cli --help.";
}

}  // namespace tilmo::cli
