/*
 * Puts the rows and the variable bounds of a QP under one slot numbering, so that both kinds are
 * handled by the same loops. The constructor stores the bounds, then the sparse entries by slot,
 * then the norms, and the other methods only read them. A slot's value feeds the rest:
 * classification compares it with the bounds to choose a status, and infeasibility measures it
 * against the bounds or, for an active slot, its target.
 */
#include "qp/qp_constraints.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace velkin {

using enum WorkingSetStatus;

QpConstraints::QpConstraints(const QpProblem& problem, double tolerance)
    : n_(problem.n), m_(problem.m), tolerance_(tolerance), norms_(slots()) {
  // Rows go first, because variable i's bounds are looked up at slot m + i.
  append_bounds(problem.bl, problem.bu);
  append_bounds(problem.xl, problem.xu);
  index_by_rows(*problem.a);
  for (int slot = 0; slot < slots(); ++slot) {
    for (const Entry& entry : entries(slot)) {
      norms_[slot] = std::max(norms_[slot], std::abs(entry.value));
    }
  }
}

void QpConstraints::append_bounds(std::span<const double> lower, std::span<const double> upper) {
  for (std::size_t k = 0; k < lower.size(); ++k) {
    // Equal finite bounds are kept even beyond kAbsentBound, or an equality at a huge value would
    // lose one of its sides.
    const bool coincide = lower[k] == upper[k] && std::isfinite(lower[k]);
    lower_.push_back(coincide || lower[k] > -kAbsentBound ? lower[k] : -kInfinity);
    upper_.push_back(coincide || upper[k] < kAbsentBound ? upper[k] : kInfinity);
  }
}

void QpConstraints::index_by_rows(const GenTMatrix& a) {
  // Row numbers count from 1, so row j's count lands in start_[j + 1] and the running sum turns
  // counts into offsets. With m = 2, n = 2 and triplets in rows 1, 1, 2, the counts 0 2 1 1 1
  // become 0 2 3 4 5.
  start_.assign(slots() + 1, 0);
  for (const int row : a.irows()) ++start_[row];
  std::fill(start_.begin() + m_ + 1, start_.end(), 1);
  std::partial_sum(start_.begin(), start_.end(), start_.begin());

  entries_.resize(start_.back());
  std::vector<int> next(start_.begin(), start_.begin() + m_);
  for (int t = 0; t < a.nnz(); ++t) {
    entries_[next[a.irows()[t] - 1]++] = {a.jcols()[t] - 1, a.values()[t]};
  }
  for (int i = 0; i < n_; ++i) entries_[start_[m_ + i]] = {i, 1.0};
}

double QpConstraints::value(int slot, std::span<const double> x) const {
  double sum = 0.0;
  for (const Entry& entry : entries(slot)) sum += entry.value * x[entry.column];
  return sum;
}

double QpConstraints::allowance(int slot, std::span<const double> x) const {
  // Sums absolute terms, since cancellation hides their size: 1e9 − 1e9 is 0, but its rounding
  // error is that of numbers near 1e9.
  double magnitude = 0.0;
  for (const Entry& entry : entries(slot)) magnitude += std::abs(entry.value * x[entry.column]);
  return std::max(tolerance_, kRoundingNoise * magnitude);
}

WorkingSetStatus QpConstraints::classify(int slot, double value) const {
  if (is_equality(slot)) return Equality;
  // The lower bound wins when both are within the tolerance. An infinite bound is never near a
  // finite value.
  if (std::abs(value - lower(slot)) <= tolerance_) return AtLower;
  if (std::abs(value - upper(slot)) <= tolerance_) return AtUpper;
  return Inactive;
}

QpIterate QpConstraints::classify(std::vector<double> x) const {
  SlotStatuses statuses(slots());
  for (int slot = 0; slot < slots(); ++slot) statuses[slot] = classify(slot, value(slot, x));
  return {std::move(x), std::move(statuses)};
}

void QpConstraints::snap(QpIterate& iterate) const {
  for (int slot = m_; slot < slots(); ++slot) {
    const WorkingSetStatus status = iterate.statuses[slot];
    if (is_active(status)) iterate.x[slot - m_] = target(slot, status);
  }
}

double QpConstraints::infeasibility(const QpIterate& iterate) const {
  double worst = 0.0;
  for (int slot = 0; slot < slots(); ++slot) {
    const WorkingSetStatus status = iterate.statuses[slot];
    const double at = value(slot, iterate.x);
    const double miss = is_active(status) ? std::abs(at - target(slot, status))
                                          : std::max(lower(slot) - at, at - upper(slot));
    // A NaN would fail the comparison below and pass as feasible.
    if (!std::isfinite(at)) return kInfinity;
    if (miss > 0.0) worst = std::max(worst, miss / allowance(slot, iterate.x));
  }
  return worst;
}

std::vector<double> QpConstraints::projected(std::span<const double> x) const {
  std::vector<double> inside(n_);
  for (int i = 0; i < n_; ++i) inside[i] = std::min(std::max(x[i], lower(m_ + i)), upper(m_ + i));
  return inside;
}

SlotStatuses QpConstraints::normalize(const WorkingSet& working_set) const {
  SlotStatuses statuses = working_set.constraints;
  statuses.insert(statuses.end(), working_set.bounds.begin(), working_set.bounds.end());
  for (int slot = 0; slot < slots(); ++slot) {
    WorkingSetStatus& status = statuses[slot];
    const bool at_side = status == AtLower || status == AtUpper;
    if (is_equality(slot)) {
      // An Equality status on a slot that is no equality names no side to hold it at, so it is
      // dropped too.
      status = Equality;
    } else if (!at_side || std::isinf(target(slot, status))) {
      status = Inactive;
    }
  }
  return statuses;
}

}  // namespace velkin
