#pragma once

#include <deque>

#include "linalg/vector.hpp"

namespace velkin {

/// A step s and the change y of the gradient along it.
struct CurvaturePair {
  VectorPtr s;
  VectorPtr y;
  double s_dot_y;
  double s_norm;
  double y_norm;
};

enum class QuasiNewtonRule { Bfgs, Sr1 };

/// The newest few pairs that are fit for a quasi-Newton update.
class CurvatureHistory {
 public:
  CurvatureHistory(int max_history, QuasiNewtonRule rule);

  /// Stores the pair unless s and y are nearly orthogonal or, for BFGS, sᵀy is negative.
  bool try_push(VectorPtr s, VectorPtr y);

  /// Forgets every pair if the last `limit` pairs offered were all refused. True if it did.
  bool clear_if_stale(int limit);

  /// Oldest first.
  [[nodiscard]] const std::deque<CurvaturePair>& pairs() const { return pairs_; }

 private:
  std::size_t max_history_;
  QuasiNewtonRule rule_;
  std::deque<CurvaturePair> pairs_;
  int refused_in_a_row_ = 0;
};

}  // namespace velkin
