#pragma once

#include <deque>
#include <memory>
#include <vector>

#include "linalg/triplet_matrix.hpp"

namespace velkin {

/// A step s, and the change y that it made to the Lagrangian's gradient at fixed multipliers.
struct SecantPair {
  std::vector<double> s;
  std::vector<double> y;
};

/// A dense approximation of the Lagrangian's Hessian, which Powell's damping keeps positive
/// definite. It starts as the identity.
class QuasiNewtonHessian {
 public:
  /// Whether a dense triangle of this order can be indexed, and factored in this machine's memory.
  [[nodiscard]] static bool fits(int n);

  virtual ~QuasiNewtonHessian() = default;

  virtual void update(SecantPair pair) = 0;
  /// The lower triangle, row by row.
  [[nodiscard]] std::shared_ptr<const SymTMatrix> hessian_triplets() const;

 protected:
  explicit QuasiNewtonHessian(int n);
  [[nodiscard]] int n() const { return pattern_->dim(); }

 private:
  [[nodiscard]] virtual std::vector<double> packed_values() const = 0;

  SymTMatrixSpacePtr pattern_;
};

/// Keeps the matrix, and so learns from every pair.
class BFGS final : public QuasiNewtonHessian {
 public:
  explicit BFGS(int n);
  void update(SecantPair pair) override;

 private:
  [[nodiscard]] std::vector<double> packed_values() const override { return b_; }

  std::vector<double> b_;
};

/// Builds the matrix from the latest pairs, on an identity scaled by the last of them.
class LBFGS final : public QuasiNewtonHessian {
 public:
  LBFGS(int n, int max_history) : QuasiNewtonHessian(n), max_history_(max_history) {}
  void update(SecantPair pair) override;

 private:
  [[nodiscard]] std::vector<double> packed_values() const override;

  int max_history_;
  std::deque<SecantPair> pairs_;  ///< The oldest first.
};

}  // namespace velkin
