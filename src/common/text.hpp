#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velkin {

/// The text with the letters A to Z in lower case; every other byte is kept.
[[nodiscard]] std::string to_lower(std::string_view text);

/// Equality that disregards the case of the letters A to Z.
[[nodiscard]] bool equals_ignoring_case(std::string_view a, std::string_view b);

/// The fewest insertions, deletions and replacements of bytes that turn one text into the other,
/// with the letters A to Z compared without regard to case.
[[nodiscard]] std::size_t edit_distance(std::string_view a, std::string_view b);

/// The text without Unicode white space at either end.
[[nodiscard]] std::string_view trim(std::string_view text);

/// The pieces between the separators, the empty ones included.
[[nodiscard]] std::vector<std::string_view> split(std::string_view text, char separator);

/// The maximal runs of characters other than Unicode white space.
[[nodiscard]] std::vector<std::string_view> split_words(std::string_view text);

struct CodePoint {
  char32_t value;
  std::size_t length;  ///< In bytes.
};

/// The first character of a UTF-8 text; nothing if the text is empty or begins malformed.
[[nodiscard]] std::optional<CodePoint> first_code_point(std::string_view text);

[[nodiscard]] bool is_valid_utf8(std::string_view text);

}  // namespace velkin
