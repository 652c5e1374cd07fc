#include "qp/kkt_strategy.hpp"

#include <algorithm>

namespace velkin {

QpExpected<double> RefactoringKkt::solve(const SlotStatuses& statuses, std::span<double> rhs) {
  const auto& [problem, constraints, options, factor] = context_;
  const int n = problem.n;
  packed_.assign(rhs.begin(), rhs.begin() + n);
  for (int slot = 0; slot < constraints.slots(); ++slot) {
    if (is_active(statuses[slot])) packed_.push_back(rhs[n + slot]);
  }

  const int active = static_cast<int>(packed_.size()) - n;
  auto shift = factor.factorize_with_inertia_control(
      kkt_working_set(*problem.h, constraints, statuses), packed_, active, n, options);
  if (!shift) return shift;

  std::copy_n(packed_.begin(), n, rhs.begin());
  for (int slot = 0, next = n; slot < constraints.slots(); ++slot) {
    if (is_active(statuses[slot])) rhs[n + slot] = packed_[next++];
  }
  return shift;
}

}  // namespace velkin
