/*
 * Turns a status into its name by using the enumerator's value as an index, so the table has to
 * keep the order of the enum.
 */
#include "nlp/solver_return.hpp"

#include <array>
#include <cstddef>

namespace velkin {

std::string_view to_string(SolverReturn status) {
  static constexpr std::array kNames = {
      "Success",
      "MaxiterExceeded",
      "CpuTimeExceeded",
      "WallTimeExceeded",
      "StopAtTinyStep",
      "StopAtAcceptablePoint",
      "LocalInfeasibility",
      "UserRequestedStop",
      "FeasiblePointFound",
      "DivergingIterates",
      "RestorationFailure",
      "ErrorInStepComputation",
      "InvalidNumberDetected",
      "TooFewDegreesOfFreedom",
      "InvalidOption",
      "OutOfMemory",
      "InternalError",
      "Unassigned",
  };
  // Catches a missing or extra name as long as Unassigned stays last, but not two names swapped.
  static_assert(kNames.size() == static_cast<std::size_t>(SolverReturn::Unassigned) + 1);
  return kNames.at(static_cast<std::size_t>(status));
}

}  // namespace velkin
