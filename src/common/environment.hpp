#pragma once

// Environment variables. Each call looks the variable up afresh.

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "common/number_parse.hpp"

namespace velkin {

/// Whether the variable is present, whatever its value.
[[nodiscard]] bool env_is_set(const char* name);

/// Whether the variable is present and not empty.
[[nodiscard]] bool env_is_non_empty(const char* name);

/// Whether the variable holds exactly one of the words; case matters and nothing is trimmed.
[[nodiscard]] bool env_is_one_of(const char* name, std::initializer_list<std::string_view> words);

/// The value, if the variable is present and valid UTF-8.
[[nodiscard]] std::optional<std::string> env_text(const char* name);

/// True for "1", "on", "yes" and "true"; false for "0", "off", "no" and "false"; else nothing.
[[nodiscard]] std::optional<bool> env_bool(const char* name);

/// The value, if `parse_double` accepts it.
[[nodiscard]] std::optional<double> env_double(const char* name);

/// The value, if `parse_integer` accepts it.
template <std::integral T = int>
[[nodiscard]] std::optional<T> env_integer(const char* name) {
  return parse_integer<T>(env_text(name).value_or(""));
}

}  // namespace velkin
