#pragma once

#include <cstdint>
#include <string_view>

namespace velkin {

/// Why a run of a solution method ended.
enum class SolverReturn : std::uint8_t {
  Success,
  MaxiterExceeded,
  CpuTimeExceeded,
  WallTimeExceeded,
  StopAtTinyStep,
  StopAtAcceptablePoint,
  LocalInfeasibility,
  UserRequestedStop,
  FeasiblePointFound,
  DivergingIterates,
  RestorationFailure,
  ErrorInStepComputation,
  InvalidNumberDetected,
  TooFewDegreesOfFreedom,
  InvalidOption,
  OutOfMemory,
  InternalError,
  Unassigned,
};

/// The name of the enumerator, such as "MaxiterExceeded".
[[nodiscard]] std::string_view to_string(SolverReturn status);

}  // namespace velkin
