/*
 * Keeps a sliding window of curvature pairs with their products and norms, and counts refusals in
 * a row so that an outdated window can be dropped.
 */
#include "algorithm/hess/curvature_history.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace velkin {

CurvatureHistory::CurvatureHistory(int max_history, QuasiNewtonRule rule)
    : max_history_(std::max(max_history, 0)), rule_(rule) {}

bool CurvatureHistory::try_push(VectorPtr s, VectorPtr y) {
  constexpr double kMinCosine = 1e-8;
  const double s_dot_y = s->dot(*y);
  const double s_norm = s->nrm2();
  const double y_norm = y->nrm2();
  const double curvature = rule_ == QuasiNewtonRule::Sr1 ? std::abs(s_dot_y) : s_dot_y;
  // The comparison is strict, so a zero step, with 0 on both sides, is refused.
  const bool fit = curvature > s_norm * kMinCosine * y_norm;
  if (fit) pairs_.push_back({std::move(s), std::move(y), s_dot_y, s_norm, y_norm});
  if (pairs_.size() > max_history_) pairs_.pop_front();
  refused_in_a_row_ = fit ? 0 : refused_in_a_row_ + 1;
  return fit;
}

bool CurvatureHistory::clear_if_stale(int limit) {
  // Clearing leaves the refusal count as it is; the next accepted pair resets it.
  if (pairs_.empty() || refused_in_a_row_ < limit) return false;
  pairs_.clear();
  return true;
}

}  // namespace velkin
