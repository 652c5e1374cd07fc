#pragma once

#include <optional>
#include <span>
#include <vector>

#include "qp/working_set.hpp"

namespace velkin {

/// Where an SQP solve starts, in the user's own order and lengths. The multipliers have the signs
/// of ∇f + Jᵀ·lambda_g − lambda_x = 0.
struct SqpWarmStart {
  std::vector<double> x;
  std::vector<double> lambda_x;  ///< z_L − z_U.
  std::vector<double> lambda_g;
  std::optional<WorkingSet> working_set;
};

/// The variables or the constraint rows of a primal-dual point: four arrays of one length.
struct BoundedValues {
  std::span<const double> values;
  std::span<const double> lower;
  std::span<const double> upper;
  std::span<const double> multipliers;  ///< Signed as in `SqpWarmStart`.
};

struct ActivityTolerances {
  double mult_tol = 1e-8;    ///< A larger multiplier decides between two nearby bounds.
  double primal_tol = 1e-6;  ///< Only a bound nearer than this can be active.
};

/// The working set that a primal-dual point suggests. The first `m_eq` rows are equalities.
WorkingSet classify_working_set(const BoundedValues& variables, const BoundedValues& rows,
                                std::size_t m_eq, const ActivityTolerances& tolerances = {});

}  // namespace velkin
