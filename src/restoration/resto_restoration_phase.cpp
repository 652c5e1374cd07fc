/*
 * Computes the outer residuals at the current iterate, sets the relaxations in a copy of x to
 * match them, and offers the result as the trial iterate.
 */
#include "restoration/resto_restoration_phase.hpp"

#include <utility>

#include "algorithm/runel_data.hpp"
#include "restoration/outer_residuals.hpp"
#include "restoration/relaxation.hpp"

namespace velkin {

RestorationResult RestoRestorationPhase::run_restoration(RunelData& data,
                                                         RunelCalculatedQuantities& /*cq*/,
                                                         AugSystemSolver& /*aug_solver*/) {
  if (!data.curr) return RestorationResult::Failed;
  const OuterResiduals outer(orig_nlp_, *data.curr);
  std::unique_ptr<Vector> x = data.curr->x->make_new_copy();
  set_relaxations(as_compound(*x), outer.c, outer.d_minus_s, data.mu, rho_);

  // Apart from x, the trial takes over the parts of the current iterate.
  data.trial = data.curr;
  data.trial->x = std::move(x);
  return RestorationResult::Restored;
}

}  // namespace velkin
