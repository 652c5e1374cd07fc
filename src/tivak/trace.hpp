#pragma once

// The solver's own traces: single lines on standard error, switched on by the environment.

#include <fmt/core.h>

#include <chrono>
#include <cstdio>

#include "common/environment.hpp"

namespace tivak {

/// Writes one line to standard error, in one piece even when other threads write too.
template <class... Args>
[[gnu::cold]] void print_line(fmt::format_string<const Args&...> format, const Args&... args) {
  std::fputs((fmt::vformat(format, fmt::make_format_args(args...)) + '\n').c_str(), stderr);
}

/// Whether a trace variable holds "1" or "on".
[[nodiscard]] inline bool trace_requested(const char* variable) {
  return velkin::env_is_one_of(variable, {"1", "on"});
}

/// Whether `TIVAK_TRACE_SUPERNODE` asks for a line about every front. It is read once per process.
[[nodiscard]] inline bool trace_supernode_flag() {
  constexpr const char* kVariable = "TIVAK_TRACE_SUPERNODE";
  static const bool flag = velkin::env_text(kVariable).has_value() &&
                           !velkin::env_is_one_of(kVariable, {"", "0", "off", "false"});
  return flag;
}

/// The switch of a trace, and the time since its start. The clock is read only when it is on.
class Trace {
 public:
  explicit Trace(bool on) : on_(on), start_(on ? Clock::now() : Clock::time_point{}) {}

  explicit operator bool() const { return on_; }

  [[nodiscard]] double milliseconds() const {
    return std::chrono::duration<double, std::milli>(Clock::now() - start_).count();
  }

 private:
  using Clock = std::chrono::steady_clock;

  bool on_;
  Clock::time_point start_;
};

}  // namespace tivak
