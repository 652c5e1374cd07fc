#pragma once

#include <cstdint>
#include <string_view>

namespace velkin {

enum class SymSolverStatus : std::uint8_t {
  Success,
  Singular,      ///< A zero eigenvalue, or a pivot too small to trust.
  WrongInertia,  ///< Not the expected number of negative eigenvalues.
  CallAgain,     ///< The caller must supply the values again and repeat the call.
  FatalError,    ///< Nothing usable was computed.
};

/// The name of the enumerator.
[[nodiscard]] constexpr std::string_view to_string(SymSolverStatus status) {
  constexpr std::string_view kNames[] = {"Success", "Singular", "WrongInertia", "CallAgain",
                                         "FatalError"};
  return kNames[static_cast<int>(status)];
}

}  // namespace velkin
