#pragma once

#include <memory>
#include <vector>

#include "qp/qp_problem.hpp"
#include "sqp/sqp_types.hpp"

namespace velkin {

/// Owns the data of the QP for the step d from a point x:
///
///     minimise ½·dᵀHd + ∇fᵀd  subject to  g_l ≤ g + J·d ≤ g_u,  x_l ≤ x + d ≤ x_u.
struct SqpQpData {
  /// Valid while this object is.
  [[nodiscard]] QpProblem view() const;

  std::shared_ptr<const SymTMatrix> h;
  std::vector<double> g;
  std::shared_ptr<const GenTMatrix> a;
  std::vector<double> bl;
  std::vector<double> bu;
  std::vector<double> xl;
  std::vector<double> xu;
  HessianInertia hessian_inertia;
};

[[nodiscard]] SqpQpData assemble_qp(const SqpPoint& point, const SqpDerivatives& derivatives,
                                    const SqpBounds& bounds, std::shared_ptr<const SymTMatrix> h,
                                    HessianInertia hessian_inertia);

/// The same constraints with the objective ½·weight·‖d‖².
[[nodiscard]] SqpQpData least_norm_qp(SqpQpData qp, double weight);

}  // namespace velkin
