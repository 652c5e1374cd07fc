/*
 * Builds the starting point in a working iterate `start`, then stores it in `data.curr`. The order
 * matters: x is read from the problem, may be fitted to the constraints, and is pushed inside its
 * bounds before s is derived from it and the multipliers are filled in. The least-squares estimate
 * of y_c and y_d comes last, since its calculator is handed `data` and `cq` and not `start`. If it
 * is skipped, fails or comes out too large, the earlier multipliers stay.
 */
#include "algorithm/init/default_iterate_initializer.hpp"

#include <utility>

#include "algorithm/calculated_quantities.hpp"
#include "algorithm/eq_mult/least_squares_system.hpp"
#include "algorithm/init/bound_push.hpp"
#include "algorithm/runel_data.hpp"
#include "common/numeric.hpp"
#include "nlp/runel_nlp.hpp"

namespace velkin {
namespace {

/// Lets the fit of the constraints exist even where they are dependent.
constexpr double kFitRegularization = 1e-8;

}  // namespace

DefaultIterateInitializer::DefaultIterateInitializer(
    AlgorithmOptions options, std::unique_ptr<EqMultCalculator> eq_mult_calculator)
    : options_(std::move(options)), eq_mult_calculator_(std::move(eq_mult_calculator)) {}

bool DefaultIterateInitializer::set_initial_iterates(RunelData& data, RunelCalculatedQuantities& cq,
                                                     AugSystemSolver& aug_solver) {
  // The old iterate supplies nothing but the shapes of the parts; its values are not read.
  if (!data.curr) return false;
  IteratesVectorMut start = data.curr->make_new_zero();
  if (!cq.nlp().starting_x(*start.x)) return false;

  const bool constrained = start.y_c->dim() + start.y_d->dim() > 0;
  if (constrained && options_.least_square_init_primal) {
    fit_linearized_constraints(data, cq, aug_solver, *start.x);
  }
  // Has to follow the fit, which takes no account of the bounds and may carry x across them.
  make_primal_start_interior(start, cq, {options_.bound_push, options_.bound_frac},
                             {options_.slack_bound_push, options_.slack_bound_frac});
  set_multipliers(cq, start);

  // The equalities of a square problem fix x whatever the multipliers are.
  const bool square = start.y_c->dim() == start.x->dim();
  // `freeze` moves the parts out and leaves null pointers in `start`, so `square` has to be
  // computed before this.
  data.curr = std::move(start).freeze();
  if (constrained && !square && options_.constr_mult_init_max > 0.0 && eq_mult_calculator_) {
    estimate_constraint_multipliers(data, cq, aug_solver);
  }
  return true;
}

/// Moves x by the shortest step that satisfies the linearised c(x) = 0 and d(x) = s, with s
/// starting from 0. Where there is no such step, x stays.
void DefaultIterateInitializer::fit_linearized_constraints(RunelData& data,
                                                           RunelCalculatedQuantities& cq,
                                                           AugSystemSolver& aug_solver,
                                                           Vector& x) const {
  // `zero` and `data.curr` share their parts at first. Assigning a new x to `data.curr` leaves
  // `zero.x` at zeros, as the right-hand side below needs.
  const IteratesVector zero = data.curr->make_new_zero().freeze();
  data.curr = zero;
  // A copy, because x itself is changed at the end while the parts of a frozen iterate must not
  // change.
  data.curr->x = x.make_new_copy();

  const IteratesVectorMut step = zero.make_new();
  const LeastSquaresSystem system{.with_hessian_pattern = !options_.hessian_limited_memory,
                                  .constraint_regularization = kFitRegularization};
  // The right-hand side holds c and d themselves, so the step is subtracted. For c(x) = x1 + x2 −
  // 2 at (0, 0), c is −2, the step is about (−1, −1), and x becomes about (1, 1).
  const bool solved = system.solve(cq, aug_solver, {*zero.x, *zero.s, *cq.curr_c(), *cq.curr_d()},
                                   {*step.x, *step.s, *step.y_c, *step.y_d});
  if (solved && step.x->has_valid_numbers()) x.axpy(-1.0, *step.x);
}

void DefaultIterateInitializer::set_multipliers(RunelCalculatedQuantities& cq,
                                                IteratesVectorMut& start) const {
  for (const BoundFamily& family : kBoundFamilies) {
    start[family.multiplier]->set(options_.bound_mult_init_val);
  }
  // On this return y_c and y_d keep the zeros that `start` was created with.
  if (options_.bound_mult_init_method == "constant") return;

  cq.nlp().starting_constraint_multipliers(*start.y_c, *start.y_d);
  const double limit = options_.constr_mult_init_max;
  // With a limit of 1000, an entry of −2500 becomes −1000 and one of 30 stays.
  start.y_c = clamp_vector(*start.y_c, -limit, limit);
  start.y_d = clamp_vector(*start.y_d, -limit, limit);
}

void DefaultIterateInitializer::estimate_constraint_multipliers(RunelData& data,
                                                                RunelCalculatedQuantities& cq,
                                                                AugSystemSolver& aug_solver) {
  // The estimate goes into vectors of its own, so that a rejected one leaves `data.curr`
  // untouched; y_c and y_d are replaced together or not at all.
  auto y_c = data.curr->y_c->make_new();
  auto y_d = data.curr->y_d->make_new();
  if (!eq_mult_calculator_->calculate_multipliers(data, cq, aug_solver, *y_c, *y_d)) {
    data.info_string += "y0";
  } else if (max_or_nan(y_c->amax(), y_d->amax()) <= options_.constr_mult_init_max) {
    data.curr->y_c = std::move(y_c);
    data.curr->y_d = std::move(y_d);
    data.info_string += "y";
  } else {
    // A NaN ends up here as well, because it fails the comparison with the limit.
    data.info_string += "yc";
  }
}

}  // namespace velkin
