/*
 * Builds one right-hand side from the objective gradient and the bound multipliers, has
 * LeastSquaresSystem solve for `y_c` and `y_d`, and passes on whether that succeeded.
 */
#include "algorithm/eq_mult/least_square_mults.hpp"

#include "algorithm/calculated_quantities.hpp"
#include "algorithm/eq_mult/least_squares_system.hpp"
#include "algorithm/runel_data.hpp"

namespace velkin {

bool LeastSquareMults::calculate_multipliers(const RunelData& data, RunelCalculatedQuantities& cq,
                                             AugSystemSolver& aug_solver, Vector& y_c,
                                             Vector& y_d) {
  if (!data.curr) return false;
  const IteratesVector& curr = *data.curr;

  // Minus the gradient of the Lagrangian for y = 0.
  IteratesVectorMut rhs = curr.make_new();
  rhs.x->add_one_vector(-1.0, *cq.curr_grad_f(), 0.0);
  // The bound terms below add to what `rhs` holds, so its x block is overwritten and its s block
  // zeroed first.
  for (const Part part : {Part::S, Part::Yc, Part::Yd}) rhs[part]->set(0.0);
  for (const BoundFamily& family : kBoundFamilies) {
    cq.expansion(family).mult_vector(family.sign, *curr[family.multiplier], 1.0,
                                     *rhs[family.primal]);
  }

  // The solve also yields the residual of the fit in x and s, which is dropped here.
  const auto misfit_x = curr.x->make_new();
  const auto misfit_s = curr.s->make_new();
  const LeastSquaresSystem system{.with_hessian_pattern = exact_hessian_};
  return system.solve(cq, aug_solver, {*rhs.x, *rhs.s, *rhs.y_c, *rhs.y_d},
                      {*misfit_x, *misfit_s, y_c, y_d});
}

}  // namespace velkin
