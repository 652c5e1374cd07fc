#pragma once

#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "nlp/runel_nlp.hpp"
#include "sqp/sqp_types.hpp"

namespace velkin {

/// Presents a `RunelNlp` in flat arrays, with g = (c, d). An evaluation that fails gives NaN.
class RunelNlpAdapter {
 public:
  explicit RunelNlpAdapter(RunelNlp& nlp);

  [[nodiscard]] int n() const { return nlp_.n_x(); }
  [[nodiscard]] int m() const { return nlp_.n_c() + nlp_.n_d(); }
  [[nodiscard]] const SqpBounds& bounds() const { return bounds_; }
  /// Nothing if the problem refuses.
  [[nodiscard]] std::optional<std::vector<double>> starting_x();

  [[nodiscard]] SqpPoint eval_functions(std::vector<double> x);
  [[nodiscard]] SqpDerivatives eval_derivatives(std::span<const double> x);
  /// The Hessian of f + lambdaᵀg.
  [[nodiscard]] std::shared_ptr<const SymTMatrix> eval_h(std::span<const double> x,
                                                         std::span<const double> lambda);

 private:
  [[nodiscard]] std::shared_ptr<const GenTMatrix> eval_jac(const Vector& x);

  RunelNlp& nlp_;
  SqpBounds bounds_;
  GenTMatrixSpacePtr jacobian_space_;  ///< Null before the first Jacobian.
};

}  // namespace velkin
