/*
 * Carries the end of a run outward in two independent steps, from the solver's verdict to the
 * application's status and from that status to its public name. Neither switch has a default
 * label, so a compiler that checks switches over enums can point out an enumerator without a case.
 * Whatever leaves a switch by `break` or matches no case ends as the internal error.
 */
#include "application/return_status.hpp"

namespace velkin {

// The views point at string literals, so they stay valid for the whole program.
std::string_view to_string(ApplicationReturnStatus status) {
  using enum ApplicationReturnStatus;
  switch (status) {
    case SolveSucceeded:
      return "Solve_Succeeded";
    case SolvedToAcceptableLevel:
      return "Solved_To_Acceptable_Level";
    case InfeasibleProblemDetected:
      return "Infeasible_Problem_Detected";
    case SearchDirectionBecomesTooSmall:
      return "Search_Direction_Becomes_Too_Small";
    case DivergingIterates:
      return "Diverging_Iterates";
    case UserRequestedStop:
      return "User_Requested_Stop";
    case FeasiblePointFound:
      return "Feasible_Point_Found";
    case MaximumIterationsExceeded:
      return "Maximum_Iterations_Exceeded";
    case RestorationFailed:
      return "Restoration_Failed";
    case ErrorInStepComputation:
      return "Error_In_Step_Computation";
    case MaximumCpuTimeExceeded:
      // `CpuTime` stays one word here, as `WallTime` does below, so the names can't be derived by
      // splitting the enumerators at their capitals.
      return "Maximum_CpuTime_Exceeded";
    case MaximumWallTimeExceeded:
      return "Maximum_WallTime_Exceeded";
    case NotEnoughDegreesOfFreedom:
      return "Not_Enough_Degrees_Of_Freedom";
    case InvalidProblemDefinition:
      return "Invalid_Problem_Definition";
    case InvalidOption:
      return "Invalid_Option";
    case InvalidNumberDetected:
      return "Invalid_Number_Detected";
    case UnrecoverableException:
      return "Unrecoverable_Exception";
    case NonRunelExceptionThrown:
      return "NonRunel_Exception_Thrown";
    case InsufficientMemory:
      return "Insufficient_Memory";
    case InternalError:
      break;
  }
  return "Internal_Error";
}

// No verdict leads to `InvalidProblemDefinition`, `UnrecoverableException` or
// `NonRunelExceptionThrown`; those have to be set directly, as `create_nlp` does with the first.
ApplicationReturnStatus to_application_status(SolverReturn status) {
  using enum ApplicationReturnStatus;
  switch (status) {
    case SolverReturn::Success:
      return SolveSucceeded;
    case SolverReturn::MaxiterExceeded:
      return MaximumIterationsExceeded;
    case SolverReturn::CpuTimeExceeded:
      return MaximumCpuTimeExceeded;
    case SolverReturn::WallTimeExceeded:
      return MaximumWallTimeExceeded;
    case SolverReturn::StopAtTinyStep:
      return SearchDirectionBecomesTooSmall;
    case SolverReturn::StopAtAcceptablePoint:
      return SolvedToAcceptableLevel;
    case SolverReturn::LocalInfeasibility:
      return InfeasibleProblemDetected;
    case SolverReturn::UserRequestedStop:
      return UserRequestedStop;
    // Its status is 6, yet `is_solved` is false for it: a status that isn't negative need not mean
    // a solution.
    case SolverReturn::FeasiblePointFound:
      return FeasiblePointFound;
    case SolverReturn::DivergingIterates:
      return DivergingIterates;
    case SolverReturn::RestorationFailure:
      return RestorationFailed;
    case SolverReturn::ErrorInStepComputation:
      return ErrorInStepComputation;
    case SolverReturn::InvalidNumberDetected:
      return InvalidNumberDetected;
    case SolverReturn::TooFewDegreesOfFreedom:
      return NotEnoughDegreesOfFreedom;
    case SolverReturn::InvalidOption:
      return InvalidOption;
    case SolverReturn::OutOfMemory:
      return InsufficientMemory;
    case SolverReturn::InternalError:
    // A verdict that was never set must not pass for a success.
    case SolverReturn::Unassigned:
      break;
  }
  return InternalError;
}

}  // namespace velkin
