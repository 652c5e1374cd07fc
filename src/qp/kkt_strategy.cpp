/*
 * Solves a working set's KKT system by fixing the variables on active bounds first, factoring a
 * packed matrix for the other unknowns, and reading the bounds' multipliers off the residual at
 * the end. Vectors hold n variables, then m row multipliers, then n bound multipliers.
 * `kkt_residual` serves both ends: it forms the packed right-hand side, and later what the bounds
 * must balance.
 */
#include "qp/kkt_strategy.hpp"

#include <algorithm>

#include "linalg/blas1.hpp"

namespace velkin {

QpExpected<double> RefactoringKkt::solve(const SlotStatuses& statuses, std::span<double> rhs) {
  const auto& [problem, constraints, options, factor] = context_;
  const int n = problem.n;
  const int first_bound = n + problem.m;

  // The active bounds give their variables outright, and the matrix gives the other unknowns.
  std::vector<double> y(rhs.size());
  std::copy_n(rhs.begin() + first_bound, n, y.begin());
  // Shift 0 is enough, although δ is not known yet: y is nonzero only in held variables, and δ
  // would alter just their own equations, which are not packed.
  const std::vector<double> remaining = kkt_residual(context_, statuses, 0.0, rhs, y);
  WorkingSetKkt kkt = kkt_working_set(*problem.h, constraints, statuses);
  std::vector<double> packed;
  for (const int unknown : kkt.unknowns) packed.push_back(remaining[unknown]);

  const int active_rows = kkt.matrix.dim - kkt.free_variables;
  auto shift = factor.factorize_with_inertia_control(std::move(kkt.matrix), packed, active_rows,
                                                     kkt.free_variables, options);
  // On failure `rhs` is still as the caller gave it.
  if (!shift) return shift;
  for (std::size_t k = 0; k < packed.size(); ++k) y[kkt.unknowns[k]] = packed[k];

  // The multiplier of a bound takes up what is left of its variable's equation.
  const std::vector<double> left = kkt_residual(context_, statuses, *shift, rhs, y);
  for (int i = 0; i < n; ++i) {
    if (is_active(statuses[problem.m + i])) y[first_bound + i] = left[i];
  }
  std::ranges::copy(y, rhs.begin());
  return shift;
}

std::vector<double> kkt_residual(const QpContext& context, const SlotStatuses& statuses,
                                 double shift, std::span<const double> rhs,
                                 std::span<const double> y) {
  const QpConstraints& constraints = context.constraints;
  const int n = constraints.n();
  // Bound multipliers are not subtracted, so what remains for a held variable is its multiplier.
  std::vector<double> left(rhs.begin(), rhs.begin() + n + constraints.m());
  if (blas1::amax(y) == 0.0) return left;

  blas1::axpy(-1.0, sym_mat_vec(*context.problem.h, y.first(n)), std::span(left).first(n));
  blas1::axpy(-shift, y.first(n), std::span(left).first(n));
  for (int row = 0; row < constraints.m(); ++row) {
    if (!is_active(statuses[row])) continue;
    left[n + row] -= constraints.value(row, y);
    for (const auto& [column, value] : constraints.entries(row)) left[column] -= value * y[n + row];
  }
  return left;
}

}  // namespace velkin
