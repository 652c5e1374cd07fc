/*
 * Provides text helpers that work on bytes, with letter case limited to ASCII and white space
 * recognised in UTF-8. `first_code_point` is the decoder beneath `split_words`, `trim` and
 * `is_valid_utf8`. The splitting functions return views into their argument, which must outlive
 * them.
 */
#include "common/text.hpp"

#include <algorithm>
#include <array>
#include <bit>

namespace velkin {
namespace {

// Independent of the locale, and bytes from 0x80 up are left alone, so UTF-8 sequences survive.
char lower_case(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

/// The length in bytes of the white-space character that begins the text, or 0.
std::size_t leading_space_length(std::string_view text) {
  // Bytes that do not decode count as no space and so end up inside words.
  const auto first = first_code_point(text);
  return first && is_white_space(first->value) ? first->length : 0;
}

}  // namespace

std::string to_lower(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) c = lower_case(c);
  return lowered;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return lower_case(x) == lower_case(y); });
}

std::string_view trim(std::string_view text) {
  const auto words = split_words(text);
  if (words.empty()) return {};
  // Spans from the first word to the last, so inner space stays: "  a b " gives "a b".
  return {words.front().data(), words.back().data() + words.back().size()};
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  while (true) {
    const std::size_t end = text.find(separator);
    pieces.push_back(text.substr(0, end));
    // Must return before the line below, where `npos + 1` would wrap to 0 and the loop would not
    // end. Empty pieces are kept: "a,,b" gives three, and an empty text gives one.
    if (end == std::string_view::npos) return pieces;
    text.remove_prefix(end + 1);
  }
}

std::vector<std::string_view> split_words(std::string_view text) {
  std::vector<std::string_view> words;
  while (!text.empty()) {
    // Advances by bytes; this cannot find a space inside a longer character, because a
    // continuation byte does not decode as a first one.
    std::size_t end = 0;
    while (end < text.size() && leading_space_length(text.substr(end)) == 0) ++end;
    if (end > 0) words.push_back(text.substr(0, end));
    text.remove_prefix(end + leading_space_length(text.substr(end)));
  }
  return words;
}

std::optional<CodePoint> first_code_point(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const auto lead = static_cast<unsigned char>(text.front());
  // The leading one bits of the first byte give the length: none for ASCII, two for 0xC3. A single
  // one marks a continuation byte, which cannot begin a character.
  const auto length = static_cast<std::size_t>(std::countl_one(lead));
  if (length == 0) return CodePoint{lead, 1};
  if (length == 1 || length > 4 || length > text.size()) return std::nullopt;

  // For the bytes C3 A9 the mask is 0x1F and leaves 3; the loop then gives 3 << 6 | 0x29, which is
  // 0xE9.
  char32_t value = lead & (0x7FU >> length);
  for (const char c : text.substr(1, length - 1)) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::countl_one(byte) != 1) return std::nullopt;
    value = value << 6 | (byte & 0x3FU);
  }
  constexpr std::array<char32_t, 5> kSmallestOfLength = {0, 0, 0x80, 0x800, 0x10000};
  const bool surrogate = value >= 0xD800 && value <= 0xDFFF;
  // Refuses values written with more bytes than they need, such as C0 80 for 0, which lies below
  // 0x80.
  if (value < kSmallestOfLength[length] || value > 0x10FFFF || surrogate) return std::nullopt;
  return CodePoint{value, length};
}

bool is_valid_utf8(std::string_view text) {
  while (const auto first = first_code_point(text)) text.remove_prefix(first->length);
  // The loop stops both at the end and at a bad sequence; only at the end is nothing left.
  return text.empty();
}

namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::size_t edit_distance(std::string_view a, std::string_view b) {
  // One row of the table is enough: before pass i, `row[j]` is the distance between the first i -
  // 1 bytes of a and the first j of b. For "tol" and "tl" the rows are 0 1 2, 1 0 1, 2 1 1 and 3 2
  // 1, so the distance is 1.
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const bool same = ascii_lower(a[i - 1]) == ascii_lower(b[j - 1]);
      const std::size_t replaced = diagonal + (same ? 0 : 1);
      // Saves the old value for the next column before it is overwritten.
      diagonal = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, replaced});
    }
  }
  return row[b.size()];
}

}  // namespace velkin
