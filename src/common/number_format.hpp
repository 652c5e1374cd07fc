#pragma once

// Numbers as text, the same in every locale. Every form writes "inf", "-inf" and "NaN" for the
// numbers that are not finite.

#include <fmt/core.h>

#include <string>
#include <type_traits>

namespace velkin {

/// The shortest digits that read back as `x`, without an exponent: 0.00000001, 2.5, 100.
[[nodiscard]] std::string format_plain(double x);

/// The shortest digits that read back as `x`, always with a point or an exponent: 100.0, 1e-8.
[[nodiscard]] std::string format_compact(double x);

/// `precision` digits after the point and an unpadded exponent: 1.234e-5, 3.000e0.
[[nodiscard]] std::string format_exponential(int precision, double x);

/// `precision` digits after the point and a signed exponent of at least two digits: 3.000e+00.
[[nodiscard]] std::string format_sci(int precision, double x);

/// A double that {fmt} writes in the forms above: `{}` plain, `{:?}` compact, `{:.3e}` exponential
/// and `{:.3f}` with three digits after the point. A width, as in `{:>9.2e}`, aligns to the right.
struct Real {
  double value;
};

namespace detail {

struct RealFormat {
  int width = 0;
  int precision = -1;  ///< Negative for the shortest digits.
  char type = '\0';
};

[[nodiscard]] std::string format_real(RealFormat format, double x);
[[nodiscard]] std::string vformat_text(fmt::string_view format, fmt::format_args args);

template <class T>
using TextArgument = std::conditional_t<std::is_floating_point_v<T>, Real, const T&>;

template <class T>
TextArgument<T> text_argument(const T& value) {
  if constexpr (std::is_floating_point_v<T>) {
    return Real{value};
  } else {
    return value;
  }
}

// {fmt} 10 and later take the arguments of `make_format_args` as lvalues only, so the converted
// arguments are named here, where they live until the text is written.
template <class... Args>
std::string vformat_arguments(fmt::string_view format, const Args&... args) {
  return vformat_text(format, fmt::make_format_args(args...));
}

}  // namespace detail

/// `fmt::format`, with every floating-point argument written as a `Real`.
template <class... Args>
[[nodiscard]] std::string format_text(fmt::format_string<detail::TextArgument<Args>...> format,
                                      const Args&... args) {
  return detail::vformat_arguments(format, detail::text_argument(args)...);
}

}  // namespace velkin

template <>
struct fmt::formatter<velkin::Real> {
  constexpr const char* parse(format_parse_context& context) {
    const char* next = context.begin();
    const auto at = [&](char low, char high) {
      return next != context.end() && *next >= low && *next <= high;
    };
    const auto read_count = [&] {
      int count = 0;
      while (at('0', '9')) count = 10 * count + (*next++ - '0');
      return count;
    };
    if (at('>', '>')) ++next;
    format_.width = read_count();
    if (at('.', '.')) {
      ++next;
      format_.precision = read_count();
    }
    if (at('e', 'f') || at('?', '?')) format_.type = *next++;
    return next;
  }

  format_context::iterator format(velkin::Real real, format_context& context) const {
    auto out = context.out();
    for (const char c : velkin::detail::format_real(format_, real.value)) *out++ = c;
    return out;
  }

 private:
  velkin::detail::RealFormat format_;
};
