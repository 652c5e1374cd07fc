#pragma once

#include <cstdint>

namespace velkin {

/// How the step of an iteration came about. Only the output turns it into a letter.
enum class StepKind : std::uint8_t {
  Unmarked,           ///< None yet, or a step taken without a test.
  ObjectiveDecrease,  ///< An Armijo step on the barrier objective; the filter stays as it was.
  ViolationDecrease,  ///< Enough decrease of the violation or of the objective, or of the merit.
  CorrectedObjectiveDecrease,  ///< The same after a second-order correction.
  CorrectedViolationDecrease,
  Watchdog,            ///< A rejected step, kept while the watchdog lets it.
  SoftRestoration,     ///< A step that lessens the primal-dual error; soft restoration goes on.
  SoftRestorationEnd,  ///< A soft-restoration step that the acceptor takes; soft restoration ends.
  Restoration,         ///< No acceptable point: from the restoration phase, or on the way to it.
  TinyStep,            ///< A step lost in rounding, taken without a line search.
  RepeatedTinyStep,    ///< The second such step in a row.
};

/// The same kind, reached after a second-order correction.
[[nodiscard]] constexpr StepKind corrected(StepKind kind) {
  switch (kind) {
    case StepKind::ObjectiveDecrease:
      return StepKind::CorrectedObjectiveDecrease;
    case StepKind::ViolationDecrease:
      return StepKind::CorrectedViolationDecrease;
    default:
      return kind;
  }
}

/// The letter that marks the kind in the console row and in the iteration event.
[[nodiscard]] constexpr char letter_of(StepKind kind) {
  switch (kind) {
    case StepKind::Unmarked:
      return ' ';
    case StepKind::ObjectiveDecrease:
      return 'f';
    case StepKind::ViolationDecrease:
      return 'h';
    case StepKind::CorrectedObjectiveDecrease:
      return 'F';
    case StepKind::CorrectedViolationDecrease:
      return 'H';
    case StepKind::Watchdog:
      return 'w';
    case StepKind::SoftRestoration:
      return 's';
    case StepKind::SoftRestorationEnd:
      return 'S';
    case StepKind::Restoration:
      return 'R';
    case StepKind::TinyStep:
      return 't';
    case StepKind::RepeatedTinyStep:
      return 'T';
  }
  return '?';
}

}  // namespace velkin
