#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "linalg/triplet_matrix.hpp"
#include "qp/qp_error.hpp"
#include "qp/working_set.hpp"

namespace velkin {

/// What the caller knows of a Hessian. The solver finds out for itself.
enum class HessianInertia : std::uint8_t { Indefinite, PositiveDefinite };

/// A view of the problem
///
///     minimise q(x) = ½·xᵀHx + gᵀx  subject to  bl ≤ A·x ≤ bu,  xl ≤ x ≤ xu.
///
/// A bound at or beyond ±`kAbsentBound` is absent, and a row with bl = bu is an equality.
struct QpProblem {
  int n = 0;
  int m = 0;
  std::shared_ptr<const SymTMatrix> h;
  std::span<const double> g;
  std::shared_ptr<const GenTMatrix> a;
  std::span<const double> bl;
  std::span<const double> bu;
  std::span<const double> xl;
  std::span<const double> xu;
  HessianInertia hessian_inertia = HessianInertia::Indefinite;
};

/// The first dimension that does not fit, or else the first lower bound above its upper one.
QpExpected<void> validate_qp(const QpProblem& problem);
QpExpected<void> validate_working_set(const WorkingSet& working_set, int n, int m);

[[nodiscard]] double qp_objective(const QpProblem& problem, std::span<const double> x);

/// The product of x and the symmetric matrix of which these 1-based triplets are one triangle.
[[nodiscard]] std::vector<double> sym_mat_vec(std::span<const int> rows, std::span<const int> cols,
                                              std::span<const double> values,
                                              std::span<const double> x);
[[nodiscard]] std::vector<double> sym_mat_vec(const SymTMatrix& h, std::span<const double> x);
[[nodiscard]] std::vector<double> gen_mat_vec(const GenTMatrix& a, std::span<const double> x);

}  // namespace velkin
