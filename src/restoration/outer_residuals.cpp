/*
 * Evaluates the outer problem's own functions at the outer block of a restoration iterate, leaving
 * the relaxations out, so the result shows how far the real constraints are from holding.
 */
#include "restoration/outer_residuals.hpp"

#include <cmath>

#include "algorithm/iterates_vector.hpp"
#include "common/numeric.hpp"
#include "nlp/runel_nlp.hpp"
#include "restoration/resto_layout.hpp"

namespace velkin {

OuterResiduals::OuterResiduals(RunelNlp& orig_nlp, const IteratesVector& resto_iterate)
    : c(orig_nlp.n_c()), d_minus_s(orig_nlp.n_d()) {
  const DenseVector& x = orig_block(*resto_iterate.x);
  orig_nlp.eval_c(x, c);
  orig_nlp.eval_d(x, d_minus_s);
  // The slacks come from the restoration iterate itself: d(x) = 3 with s = 1 leaves a residual of
  // 2.
  d_minus_s.axpy(-1.0, *resto_iterate.s);
}

double OuterResiduals::violation() const { return max_or_nan(c.amax(), d_minus_s.amax()); }

OuterMeasures OuterMeasures::at(RunelNlp& orig_nlp, const IteratesVector& resto_iterate) {
  return {.violation = OuterResiduals(orig_nlp, resto_iterate).violation(),
          .objective = orig_nlp.eval_f(orig_block(*resto_iterate.x))};
}

bool OuterMeasures::finite() const { return std::isfinite(violation) && std::isfinite(objective); }

}  // namespace velkin
