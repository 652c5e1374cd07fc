/*
 * Turns a whole text into a double with std::from_chars and refuses it if any part is left over.
 * The sign is taken off first and put back at the end, so overflows sees an unsigned number, and
 * only one that std::from_chars has found to be out of range.
 */
#include "common/number_parse.hpp"

#include <algorithm>
#include <cstdint>

#include "common/numeric.hpp"

namespace velkin {
namespace {

/// Whether a well-formed unsigned number that no double holds is too large, and not too small.
bool overflows(std::string_view number) {
  const std::size_t e = number.find_first_of("eE");
  const std::string_view mantissa = number.substr(0, e);
  const auto point = static_cast<std::int64_t>(std::min(mantissa.find('.'), mantissa.size()));
  const auto leading_digit = static_cast<std::int64_t>(mantissa.find_first_not_of("0."));
  if (e == std::string_view::npos) return leading_digit < point;

  const std::string_view exponent = number.substr(e + 1);
  const auto power = parse_integer<std::int64_t>(exponent);
  // Compares the power with the place of the first nonzero digit: for "0.001e400" that is 4 - 1 =
  // 3, and 400 > 3 means too large. If the power itself does not fit 64 bits, its sign decides.
  return power ? *power > leading_digit - point : !exponent.starts_with('-');
}

}  // namespace

std::optional<double> parse_double(std::string_view text) {
  const bool negative = text.starts_with('-');
  if (negative || text.starts_with('+')) text.remove_prefix(1);
  // std::from_chars would take a second sign, and "nan(...)".
  if (text.starts_with('-') || text.ends_with(')')) return std::nullopt;

  double magnitude = 0.0;
  const char* const last = text.data() + text.size();
  const auto [end, error] = std::from_chars(text.data(), last, magnitude);
  if (error == std::errc::invalid_argument || end != last) return std::nullopt;
  if (error == std::errc::result_out_of_range) magnitude = overflows(text) ? kInfinity : 0.0;
  return negative ? -magnitude : magnitude;
}

}  // namespace velkin
