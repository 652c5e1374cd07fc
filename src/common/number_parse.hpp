#pragma once

#include <charconv>
#include <concepts>
#include <optional>
#include <string_view>

namespace velkin {

/// The nearest double to a decimal text, in any locale: an optional sign, then "inf", "infinity" or
/// "nan" in any case, or digits with an optional point and exponent. No white space is allowed.
/// A magnitude beyond the range of a double gives an infinity or a zero.
[[nodiscard]] std::optional<double> parse_double(std::string_view text);

/// Decimal digits after an optional "+" (or "-", if `T` is signed), whose value fits `T`.
template <std::integral T = int>
[[nodiscard]] std::optional<T> parse_integer(std::string_view text) {
  if (text.starts_with('+') && !text.starts_with("+-")) text.remove_prefix(1);
  T value{};
  const char* const last = text.data() + text.size();
  const auto [end, error] = std::from_chars(text.data(), last, value);
  if (error != std::errc{} || end != last) return std::nullopt;
  return value;
}

}  // namespace velkin
