// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/summary.h"

#include <cstdio>

namespace tilmo::sim {
namespace {

// Renders a summary as one JSON object or one line of text, and folds a later summary into a
// running total. ToJson builds its object by hand: free text goes through Quoted, addresses and
// register values through Hex, and counts stay bare numbers. A field added to the struct needs its
// own line in Add, or totals lose it.
std::string Hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "\"%08X\"", static_cast<unsigned>(value));
  return text;
}

std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace

std::string Summary::ToJson() const {
  std::string json = "{\"sessions\":" + std::to_string(sessions);
  json += ",\"pages_programmed\":" + std::to_string(pages_programmed);
  json += ",\"pages_refused\":" + std::to_string(pages_refused);
  json += ",\"flash_commands_refused\":" + std::to_string(flash_commands_refused);
  json += ",\"register_writes\":[";
  for (std::size_t i = 0; i < register_writes.size(); ++i) {
    if (i > 0) json += ",";
    json += "{\"address\":" + Hex(register_writes[i].first) +
            ",\"value\":" + Hex(register_writes[i].second) + "}";
  }
  json += "],\"flash_reads\":" + std::to_string(flash_reads);
  json += ",\"nvm_bits\":" + std::to_string(nvm_bits);
  json += std::string(",\"reset_seen\":") + (reset_seen ? "true" : "false");
  json += ",\"ended_by\":" + Quoted(std::string(EndText(ended_by)));
  // This key is left out when there is no error, while "faults" is present even as an empty array.
  if (!core_error.empty()) json += ",\"core_error\":" + Quoted(core_error);
  json += ",\"faults\":[";
  for (std::size_t i = 0; i < faults.size(); ++i) json += (i > 0 ? "," : "") + Quoted(faults[i]);
  json += "],\"flash_cksum\":" + std::to_string(flash_cksum);
  return json + "}";
}

std::string Summary::ToLine() const {
  const auto count = [](int n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
  };
  std::string line = count(sessions, "session", "sessions");
  line += ", " + count(pages_programmed, "page", "pages") + " programmed";
  // Mask 2 picks bit 1: nvm_bits of 3 reads as set, 1 as clear.
  line += (nvm_bits & 2u) != 0 ? ", bit 1 set" : ", bit 1 clear";
  if (ended_by != SessionEnd::None) line += ", ended by " + std::string(EndText(ended_by));
  if (!core_error.empty()) line += " (" + core_error + ")";
  if (!faults.empty()) line += ", " + count(static_cast<int>(faults.size()), "fault", "faults");
  return line + ", flash cksum " + std::to_string(flash_cksum);
}

// Order matters: counts add up and lists append, but nvm_bits, ended_by and flash_cksum are taken
// from the later summary.
void Summary::Add(const Summary& later) {
  sessions += later.sessions;
  pages_programmed += later.pages_programmed;
  pages_refused += later.pages_refused;
  flash_commands_refused += later.flash_commands_refused;
  register_writes.insert(register_writes.end(), later.register_writes.begin(),
                         later.register_writes.end());
  flash_reads += later.flash_reads;
  nvm_bits = later.nvm_bits;
  reset_seen = reset_seen || later.reset_seen;
  ended_by = later.ended_by;
  // An earlier error outlives a later session that had none.
  if (!later.core_error.empty()) core_error = later.core_error;
  faults.insert(faults.end(), later.faults.begin(), later.faults.end());
  flash_cksum = later.flash_cksum;
}

}  // namespace tilmo::sim
