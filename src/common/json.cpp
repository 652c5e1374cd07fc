/*
 * Builds JSON text by appending to strings. Text passes through `json_string` one code point at a
 * time, and `JsonObject` uses it for keys but takes values verbatim, so callers must encode those
 * first.
 */
#include "common/json.hpp"

#include <cmath>

#include "common/number_format.hpp"
#include "common/text.hpp"

namespace velkin {
namespace {

void append_escaped(std::string& json, char c) {
  constexpr std::string_view kSpecial = "\"\\\n\r\t";
  constexpr std::string_view kEscapes = "\"\\nrt";
  // Both strings run in parallel: a newline, at index 2, gets the letter n at index 2.
  if (const std::size_t which = kSpecial.find(c); which != std::string_view::npos) {
    json += {'\\', kEscapes[which]};
  } else if (c < ' ') {
    json += fmt::format("\\u{:04x}", static_cast<int>(c));
  } else {
    json += c;
  }
}

}  // namespace

std::string json_number(double x) { return std::isfinite(x) ? format_plain(x) : "null"; }

std::string json_string(std::string_view text) {
  std::string json = "\"";
  while (!text.empty()) {
    const auto first = first_code_point(text);
    if (!first) {
      json += "\\ufffd";
    } else if (first->length == 1) {
      append_escaped(json, text.front());
    } else {
      json += text.substr(0, first->length);
    }
    // An invalid byte is skipped alone, so decoding resumes at the very next byte.
    text.remove_prefix(first ? first->length : 1);
  }
  json += '"';
  return json;
}

JsonObject& JsonObject::add(std::string_view key, std::string_view json) {
  if (!members_.empty()) members_ += ',';
  members_ += json_string(key);
  members_ += ':';
  members_ += json;
  return *this;
}

}  // namespace velkin
