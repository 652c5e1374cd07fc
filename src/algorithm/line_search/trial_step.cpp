/*
 * Builds trial iterates from the current one, with separate step sizes for the primal variables,
 * the constraint multipliers and the bound multipliers. The unchecked variant rebuilds the point
 * after each cut, so under a rule that depends on alpha_primal the constraint multipliers' step
 * can shrink too, while alpha_dual stays as given.
 */
#include "algorithm/line_search/trial_step.hpp"

#include <algorithm>

#include "algorithm/calculated_quantities.hpp"
#include "algorithm/runel_data.hpp"

namespace velkin {
namespace {

constexpr int kMaxHalvings = 50;

double constraint_multiplier_step(AlphaForY rule, double alpha_primal, double alpha_dual) {
  switch (rule) {
    case AlphaForY::Primal:
      break;
    case AlphaForY::BoundMult:
      return alpha_dual;
    case AlphaForY::Full:
      return 1.0;
    case AlphaForY::Min:
      return std::min(alpha_primal, alpha_dual);
    case AlphaForY::Max:
      return std::max(alpha_primal, alpha_dual);
  }
  return alpha_primal;
}

bool trial_is_interior(RunelCalculatedQuantities& cq) {
  return std::all_of(kBoundFamilies.begin(), kBoundFamilies.end(), [&](const BoundFamily& family) {
    return cq.trial_slack(family)->min() > 0.0;
  });
}

}  // namespace

void set_trial_point(RunelData& data, const IteratesVector& delta, double alpha_primal,
                     double alpha_dual, AlphaForY alpha_for_y) {
  const double alpha_y = constraint_multiplier_step(alpha_for_y, alpha_primal, alpha_dual);
  data.trial = make_trial_iterate(data.curr.value(), delta, alpha_primal, alpha_y, alpha_dual);
}

void take_unchecked_step(RunelData& data, RunelCalculatedQuantities& cq,
                         const IteratesVector& delta, double alpha_primal, double alpha_dual,
                         AlphaForY alpha_for_y) {
  for (int halvings = 0;; ++halvings) {
    set_trial_point(data, delta, alpha_primal, alpha_dual, alpha_for_y);
    // A zero step ends the loop without a look at the slacks, which guarantees termination.
    if (alpha_primal == 0.0 || trial_is_interior(cq)) break;
    // After 50 halvings, at 2^−50 of the first step, the next failure sets exactly 0.
    alpha_primal = halvings < kMaxHalvings ? 0.5 * alpha_primal : 0.0;
  }
  data.alpha_primal = alpha_primal;
  data.alpha_dual = alpha_dual;
}

}  // namespace velkin
