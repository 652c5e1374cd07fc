/*
 * Builds the QP subproblem whose unknown is the step d from the current point. assemble_qp shifts
 * all bounds by the current values, least_norm_qp swaps the objective but keeps the constraints,
 * and view presents the data as a QpProblem.
 */
#include "sqp/qp_assembly.hpp"

#include <algorithm>
#include <functional>

#include "common/error.hpp"
#include "qp/kkt.hpp"

namespace velkin {
namespace {

/// bounds − values. An infinite bound stays so.
std::vector<double> relative_to(std::span<const double> bounds, std::span<const double> values) {
  // The ranges transform stops at the shorter input, so without this check a mismatch would leave
  // zeros as bounds.
  require(bounds.size() == values.size(), "{} bounds for {} values", bounds.size(), values.size());
  std::vector<double> differences(bounds.size());
  std::ranges::transform(bounds, values, differences.begin(), std::minus{});
  return differences;
}

}  // namespace

QpProblem SqpQpData::view() const {
  // The initialisers are positional and several share a type, so a swap of bl and bu would still
  // compile.
  return {static_cast<int>(xl.size()),
          static_cast<int>(bl.size()),
          h,
          g,
          a,
          bl,
          bu,
          xl,
          xu,
          hessian_inertia};
}

SqpQpData assemble_qp(const SqpPoint& point, const SqpDerivatives& derivatives,
                      const SqpBounds& bounds, std::shared_ptr<const SymTMatrix> h,
                      HessianInertia hessian_inertia) {
  // The linearised row g_l ≤ g + J·d ≤ g_u becomes g_l − g ≤ J·d ≤ g_u − g: a bound of 4 at value
  // 1 leaves 3 for the step.
  return {.h = std::move(h),
          .g = derivatives.grad_f,
          .a = derivatives.jacobian,
          .bl = relative_to(bounds.g_l, point.g),
          .bu = relative_to(bounds.g_u, point.g),
          .xl = relative_to(bounds.x_l, point.x),
          .xu = relative_to(bounds.x_u, point.x),
          .hessian_inertia = hessian_inertia};
}

SqpQpData least_norm_qp(SqpQpData qp, double weight) {
  // Starting from an empty matrix keeps nothing of the old Hessian but its size. The inertia set
  // below presupposes a positive weight.
  const SymTMatrix zero(SymTMatrixSpace::create(qp.h->n_rows(), {}, {}));
  qp.h = shifted_hessian(zero, weight);
  std::ranges::fill(qp.g, 0.0);
  qp.hessian_inertia = HessianInertia::PositiveDefinite;
  return qp;
}

}  // namespace velkin
