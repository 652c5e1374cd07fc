#pragma once

#include <string_view>

#include "nlp/solver_return.hpp"

namespace velkin {

/// How a solve ended, as its caller sees it.
enum class ApplicationReturnStatus {
  SolveSucceeded = 0,
  SolvedToAcceptableLevel = 1,
  InfeasibleProblemDetected = 2,
  SearchDirectionBecomesTooSmall = 3,
  DivergingIterates = 4,
  UserRequestedStop = 5,
  FeasiblePointFound = 6,
  MaximumIterationsExceeded = -1,
  RestorationFailed = -2,
  ErrorInStepComputation = -3,
  MaximumCpuTimeExceeded = -4,
  MaximumWallTimeExceeded = -5,
  NotEnoughDegreesOfFreedom = -10,
  InvalidProblemDefinition = -11,
  InvalidOption = -12,
  InvalidNumberDetected = -13,
  UnrecoverableException = -100,
  NonRunelExceptionThrown = -101,
  InsufficientMemory = -102,
  InternalError = -199,
};

/// The public name, such as "Solve_Succeeded".
[[nodiscard]] std::string_view to_string(ApplicationReturnStatus status);

[[nodiscard]] ApplicationReturnStatus to_application_status(SolverReturn status);

/// Whether the point that comes with the status is a solution.
[[nodiscard]] constexpr bool is_solved(ApplicationReturnStatus status) {
  return status == ApplicationReturnStatus::SolveSucceeded ||
         status == ApplicationReturnStatus::SolvedToAcceptableLevel;
}

}  // namespace velkin
