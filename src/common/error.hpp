#pragma once

#include <fmt/core.h>

#include <stdexcept>
#include <utility>

namespace velkin {

/// A broken invariant. Failures that can happen in normal use are returned, not thrown.
class InternalError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

namespace detail {
[[noreturn, gnu::cold]] void throw_internal_error(fmt::string_view format, fmt::format_args args);
}  // namespace detail

/// Throws an `InternalError` with a formatted message.
template <class... Args>
[[noreturn]] void fail(fmt::format_string<const Args&...> format, const Args&... args) {
  detail::throw_internal_error(format, fmt::make_format_args(args...));
}

/// Throws an `InternalError` unless the invariant holds. The message is formatted only then.
template <class... Args>
void require(bool invariant, fmt::format_string<const Args&...> format, const Args&... args) {
  if (!invariant) [[unlikely]] {
    detail::throw_internal_error(format, fmt::make_format_args(args...));
  }
}

}  // namespace velkin
