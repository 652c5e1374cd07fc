#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "linalg/triplet_matrix.hpp"
#include "qp/working_set.hpp"

// The SQP method sees a problem as
//
//     minimise f(x)  subject to  g_l ≤ g(x) ≤ g_u,  x_l ≤ x ≤ x_u,
//
// without its fixed variables, and with the equalities first among the rows of g.

namespace velkin {

/// An absent bound is infinite.
struct SqpBounds {
  std::vector<double> x_l;
  std::vector<double> x_u;
  std::vector<double> g_l;
  std::vector<double> g_u;
};

/// A point with the values of the functions there.
struct SqpPoint {
  std::vector<double> x;
  double f = 0.0;
  std::vector<double> g;
};

/// The first derivatives at a point.
struct SqpDerivatives {
  std::vector<double> grad_f;
  std::shared_ptr<const GenTMatrix> jacobian;
};

/// A primal-dual point. At a solution, ∇f + Jᵀ·lambda − z = 0.
struct SqpIterate {
  [[nodiscard]] static SqpIterate zeros(int n, int m) {
    return {std::vector<double>(n), std::vector<double>(m), std::vector<double>(n), std::nullopt};
  }

  std::vector<double> x;
  std::vector<double> lambda;
  std::vector<double> z;                  ///< Positive at a lower bound, negative at an upper one.
  std::optional<WorkingSet> working_set;  ///< Where the next QP starts.
};

}  // namespace velkin
