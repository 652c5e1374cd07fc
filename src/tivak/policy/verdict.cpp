#include "tivak/policy/verdict.hpp"

#include "common/error.hpp"

namespace tivak {
namespace {

bool found(const std::optional<bool>& test) {
  velkin::require(test.has_value(), "a verdict read a test that was not run");
  return *test;
}

}  // namespace

/// A line of noise is a zero line of a Schur complement, which no regular matrix has: the matrix
/// is singular, though nothing counts its inertia.
///
/// A factor whose pivots all passed their tests has the inertia of a matrix within rounding of this
/// one, however small the pivots; a pivot at the size of a diagonal that the caller put there (a
/// regularisation) is such a pivot. One with a pivot that failed its test still has it when
/// refinement with it converges: the matrix and the factor are then so close that no eigenvalue
/// changes sign between them.
///
/// Where zero pivots were raised, the factor is that of A + E, with E a diagonal that is nowhere
/// negative, and refinement against that sum proves the factor's inertia for it. Should refinement
/// converge against A itself, the raised pivots are its positive eigenvalues. Otherwise A's
/// negative count lies between the factor's and that plus its zero pivots, and it is the factor's
/// where none of A's eigenvalues changes sign between A and A + E. A negative one that turned
/// positive would make the refinement of a system that has a solution grow in its direction: where
/// that converges, only eigenvalues within rounding of zero can have turned, and the zero pivots
/// stand for those. That is rounding of the scaled matrix, and only a scaling that balances the
/// entries that the pivots need, a matching of these values, makes it rounding of the matrix: under
/// another, a small eigenvalue may only look that small. Where a matching leaves as many variables
/// unmatched as there are zero pivots, at least as many eigenvalues are zero, and none can have
/// turned. An imperfect matching of the call's own scaling proves the pattern singular, but counts
/// nothing.
Verdict judge(const AttemptReport& report) {
  if (report.ending == Ending::StoppedAtNoise) return Verdict::SingularUncounted;
  if (!report.factored() || report.imperfect_matching) return Verdict::Unsure;
  const FactorSummary& summary = report.summary;
  const Evidence& evidence = report.evidence;
  if (summary.inertia.zero == 0) {
    return !summary.modified || found(evidence.sound) ? Verdict::Regular : Verdict::Unsure;
  }
  if (evidence.sound_unraised == true) return Verdict::Regular;
  if (!found(evidence.sound)) return Verdict::Unsure;
  const bool none_turned = evidence.zeros_are_structural ||
                           (evidence.balanced_scaling && found(evidence.solves_consistent));
  return none_turned ? Verdict::SingularCounted : Verdict::Unsure;
}

}  // namespace tivak
