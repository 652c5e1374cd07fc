#pragma once

#include <optional>

#include "nlp/tnlp.hpp"

namespace velkin {

class OrigRunelNlp;
class Vector;

/// The end of a run as a method holds it: dense vectors of an `OrigRunelNlp`, scaled.
struct ReducedSolution {
  const Vector& x;
  const Vector& y_c;
  const Vector& y_d;
  const Vector& z_l;  ///< One for each finite lower bound of x.
  const Vector& z_u;  ///< One for each finite upper bound of x.
  SolverReturn status;
};

/// What is reported as the bound multipliers of the fixed variables that were removed.
enum class FixedMultipliers {
  Computed,  ///< Those that balance the gradient of the Lagrangian; zeros if it is not to be had.
  Zero,  ///< Saves a gradient and a Jacobian: `fixed_variable_treatment` "make_parameter_nodual".
};

/// Takes a method's result to the user's numbering and units and hands it to the problem behind
/// `nlp`. Returns what the problem was given, or nothing if it no longer describes itself.
///
/// A success whose objective, constraints or multipliers of fixed variables cannot be evaluated
/// at its point, or are not finite there, is handed over, and returned, as
/// `InvalidNumberDetected`.
std::optional<FinalSolution> hand_back(const OrigRunelNlp& nlp, const ReducedSolution& reduced,
                                       FixedMultipliers fixed = FixedMultipliers::Computed);

/// Hands over a result that is in the user's numbering and units already. Its `g` and `obj_value`
/// are evaluated afresh at its x, and a success without finite ones, or that is not `complete`
/// otherwise, becomes `InvalidNumberDetected`. Returns what the problem was given.
FinalSolution hand_back(TNLP& tnlp, FinalSolution solution, bool complete = true);

}  // namespace velkin
