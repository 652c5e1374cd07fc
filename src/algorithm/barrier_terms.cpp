// The barrier objective, the Lagrangian and their gradients.

#include "algorithm/calculated_quantities.hpp"
#include "algorithm/quantity_memos.hpp"
#include "algorithm/runel_data.hpp"

namespace velkin {
namespace {

/// The weight of the damping term, relative to mu.
constexpr double kKappaD = 1e-5;

}  // namespace

// Gives 1 for a bound whose entry has no opposite bound and 0 for one of a pair. It is computed
// once per family and then reused with no key, so it relies on the pattern of bounds staying
// fixed.
const Vector& RunelCalculatedQuantities::damping_indicator(const BoundFamily& family) {
  VectorPtr& known = memos_->damping_indicator[family.index];
  if (known) return *known;

  // +1 for an entry with only a lower bound, −1 with only an upper bound, else 0.
  auto sidedness = curr()[family.primal]->make_new();
  sidedness->set(0.0);
  for (const BoundFamily& side : bound_families_of(family.primal)) {
    auto ones = bounds(side).make_new();
    ones->set(1.0);
    // Adds into the zeroed vector, so an entry with both bounds gets 1 − 1 = 0.
    expansion(side).mult_vector(side.sign, *ones, 1.0, *sidedness);
  }
  auto indicator = bounds(family).make_new();
  // The family's sign makes the result non-negative: an entry with only an upper bound has −1, and
  // −1 · −1 = 1.
  expansion(family).trans_mult_vector(family.sign, *sidedness, 0.0, *indicator);
  known = std::move(indicator);
  return *known;
}

/// Adds the gradient of factor·Σ indicator·slack.
void RunelCalculatedQuantities::add_damping(double factor, Part primal, Vector& gradient) {
  for (const BoundFamily& family : bound_families_of(primal)) {
    if (bounds(family).dim() == 0) continue;
    // A lower slack grows with the variable and an upper slack shrinks, hence the sign. The term
    // is added, so the caller must have filled the gradient.
    expansion(family).mult_vector(family.sign * factor, damping_indicator(family), 1.0, gradient);
  }
}

double RunelCalculatedQuantities::barrier_obj(Point point) {
  const double objective = f(point);
  double logs = 0.0;
  double damping = 0.0;
  for (const BoundFamily& family : kBoundFamilies) {
    if (bounds(family).dim() == 0) continue;
    const VectorPtr distances = slack(point, family);
    logs += distances->sum_logs();
    damping += damping_indicator(family).dot(*distances);
  }
  // The logarithm alone would reward a one-sided slack for growing without limit; the small linear
  // term stops that. For f = 5, mu = 0.1 and one lower bound at distance 2: 5 − 0.0693147 +
  // 0.000002 = 4.9306873.
  return objective - data_.mu * logs + data_.mu * kKappaD * damping;
}

VectorPtr RunelCalculatedQuantities::grad_barrier_obj(Part primal) {
  const Vector& variables = *curr()[primal];
  const double mu = data_.mu;
  // mu is part of the key because it changes between iterates without changing the variables' tag.
  return memos_->grad_barrier_obj[primal].get(Point::Curr, {{variables.tag()}, mu}, [&] {
    auto gradient = variables.make_new_shared();
    if (primal == Part::X) {
      gradient->copy(*curr_grad_f());
    } else {
      // The objective does not depend on the slack variables.
      gradient->set(0.0);
    }
    for (const BoundFamily& family : bound_families_of(primal)) {
      if (bounds(family).dim() == 0) continue;
      // Copied because the reciprocal is taken in place and the slack vector is shared.
      auto reciprocal = curr_slack(family)->make_new_copy();
      reciprocal->element_wise_reciprocal();
      // The derivative of −mu·ln(slack). An upper slack of 0.5 with mu = 0.1 adds 0.1 / 0.5 =
      // +0.2, which pushes a minimiser down, away from the bound.
      expansion(family).mult_vector(-family.sign * mu, *reciprocal, 1.0, *gradient);
    }
    add_damping(mu * kKappaD, primal, *gradient);
    return gradient;
  });
}

VectorPtr RunelCalculatedQuantities::grad_lag_x(Point point) {
  const IteratesVector& at = iterate(point);
  // Lists what the gradient is built from; a new ingredient must join the key, or a stale vector
  // would be returned.
  const Memos::Key key{{at.x->tag(), at.y_c->tag(), at.y_d->tag(), at.z_l->tag(), at.z_u->tag()},
                       objective_mu()};
  return memos_->grad_lag_x.get(point, key, [&] {
    auto gradient = grad_f(point)->make_new_shared_copy();
    auto equalities = at.x->make_new();
    auto inequalities = at.x->make_new();
    jac_c(point)->trans_mult_vector(1.0, *at.y_c, 0.0, *equalities);
    jac_d(point)->trans_mult_vector(1.0, *at.y_d, 0.0, *inequalities);
    // The last factor 1.0 keeps the objective gradient already in the vector.
    gradient->add_two_vectors(1.0, *equalities, 1.0, *inequalities, 1.0);
    for (const BoundFamily& family : bound_families_of(Part::X)) {
      expansion(family).mult_vector(-family.sign, *at[family.multiplier], 1.0, *gradient);
    }
    return gradient;
  });
}

VectorPtr RunelCalculatedQuantities::grad_lag_s(Point point) {
  const IteratesVector& at = iterate(point);
  return memos_->grad_lag_s.get(point, {{at.y_d->tag(), at.v_l->tag(), at.v_u->tag()}}, [&] {
    auto gradient = at.y_d->make_new_shared();
    // The factor 0.0 overwrites the new vector, so this product must come first; the next two
    // lines add to it. With y_d = 3, v_l = 1 and v_u = 0 the entry is 0 − 1 − 3 = −4.
    expansion(kSUpper).mult_vector(1.0, *at.v_u, 0.0, *gradient);
    expansion(kSLower).mult_vector(-1.0, *at.v_l, 1.0, *gradient);
    gradient->axpy(-1.0, *at.y_d);
    return gradient;
  });
}

VectorPtr RunelCalculatedQuantities::grad_lag_with_damping(Part primal) {
  const VectorPtr undamped = primal == Part::X ? curr_grad_lag_x() : curr_grad_lag_s();
  const double mu = data_.mu;
  // The tag of the undamped gradient covers the iterate and multipliers behind it.
  return memos_->grad_lag_with_damping[primal].get(Point::Curr, {{undamped->tag()}, mu}, [&] {
    auto gradient = undamped->make_new_shared_copy();
    add_damping(mu * kKappaD, primal, *gradient);
    return gradient;
  });
}

// The derivative of the damping gradient with respect to mu: mu times this vector is what
// grad_lag_with_damping adds. It is built anew on each call and belongs to the caller.
std::unique_ptr<Vector> RunelCalculatedQuantities::grad_kappa_times_damping(Part primal) {
  auto gradient = curr()[primal]->make_new();
  gradient->set(0.0);
  add_damping(kKappaD, primal, *gradient);
  return gradient;
}

}  // namespace velkin
