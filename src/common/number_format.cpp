/*
 * Turns doubles into text by splitting them into mantissa and exponent and laying the digits out
 * again. `to_scientific` does the split for the plain, compact and exponential forms, which first
 * divert numbers that are not finite. `format_real` picks a form from a parsed format and pads the
 * result.
 */
#include "common/number_format.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "common/number_parse.hpp"

namespace velkin {
namespace {

constexpr int kShortest = -1;

/// The decimal exponents between which the compact form is positional.
constexpr int kSmallestPositionalExponent = -4;
constexpr int kLargestPositionalExponent = 15;

std::string format_non_finite(double x) {
  if (std::isnan(x)) return "NaN";
  return x > 0 ? "inf" : "-inf";
}

/// A finite number as mantissa · 10^exponent, with one digit before the mantissa's point.
struct Scientific {
  std::string mantissa;
  int exponent;
};

// Needs a finite `x`, since "inf" has no 'e' to split at. Any negative precision asks for the
// shortest digits.
Scientific to_scientific(int precision, double x) {
  std::string text;
  if (precision < 0) {
    std::array<char, 32> buffer{};
    text.assign(buffer.data(),
                std::to_chars(buffer.begin(), buffer.end(), x, std::chars_format::scientific).ptr);
  } else {
    text = fmt::format("{:.{}e}", x, precision);
  }
  const std::size_t e = text.find('e');
  return {text.substr(0, e), parse_integer(std::string_view(text).substr(e + 1)).value_or(0)};
}

std::string format_unpadded(detail::RealFormat format, double x) {
  if (!std::isfinite(x)) return format_non_finite(x);
  // This test comes before the one on precision, so an 'e' without a precision still gives the
  // shortest exponential form.
  if (format.type == 'e') return format_exponential(format.precision, x);
  if (format.precision >= 0) return fmt::format("{:.{}f}", x, format.precision);
  return format.type == '?' ? format_compact(x) : format_plain(x);
}

}  // namespace

// The fixed form of std::to_chars will not do: it writes 1e30 as 1000000000000000019884624838656.
std::string format_plain(double x) {
  if (!std::isfinite(x)) return format_non_finite(x);
  // The sign is left off until the end so that positions in `digits` count digits only.
  auto [digits, exponent] = to_scientific(kShortest, std::abs(x));
  std::erase(digits, '.');
  // For 0.00125 the digits 125 with exponent −3 become 000125, and the point after the first digit
  // gives 0.00125.
  if (exponent < 0) digits.insert(0, -exponent, '0');

  const std::size_t whole_digits = exponent < 0 ? 1 : exponent + 1;
  if (digits.size() > whole_digits) {
    digits.insert(whole_digits, 1, '.');
  } else {
    // For 1250 the digits 125 are filled up to four places.
    digits.resize(whole_digits, '0');
  }
  // `signbit` also catches negative zero, which is written as "-0".
  if (std::signbit(x)) digits.insert(0, 1, '-');
  return digits;
}

std::string format_compact(double x) {
  if (!std::isfinite(x)) return format_non_finite(x);
  const int exponent = to_scientific(kShortest, x).exponent;
  // Thus 0.0001 stays positional, while 0.00001 becomes 1e-5 and 1e16 keeps its exponent.
  if (exponent < kSmallestPositionalExponent || exponent > kLargestPositionalExponent) {
    return format_exponential(kShortest, x);
  }
  return x == std::trunc(x) ? format_plain(x) + ".0" : format_plain(x);
}

std::string format_exponential(int precision, double x) {
  if (!std::isfinite(x)) return format_non_finite(x);
  const Scientific number = to_scientific(precision, x);
  // Printing the exponent as an integer drops its plus sign and padding: e-05 becomes e-5.
  return fmt::format("{}e{}", number.mantissa, number.exponent);
}

std::string format_sci(int precision, double x) {
  return std::isfinite(x) ? fmt::format("{:.{}e}", x, precision) : format_non_finite(x);
}

std::string detail::format_real(RealFormat format, double x) {
  // Text wider than the width is not cut.
  return fmt::format("{:>{}}", format_unpadded(format, x), format.width);
}

std::string detail::vformat_text(fmt::string_view format, fmt::format_args args) {
  return fmt::vformat(format, args);
}

}  // namespace velkin
