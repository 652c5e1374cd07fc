#pragma once

#include <span>
#include <vector>

#include "qp/qp_constraints.hpp"
#include "qp/qp_factor.hpp"

namespace velkin {

/// What the steps of a QP solve share.
struct QpContext {
  const QpProblem& problem;
  const QpConstraints& constraints;
  const QpOptions& options;
  QpFactor& factor;
};

/// A way to solve the KKT systems of a sequence of working sets.
class KktStrategy {
 public:
  virtual ~KktStrategy() = default;

  /// Solves [H + δ·I, Aᵀ; A, 0]·y = rhs in place, where A holds the active slots, and returns the δ
  /// that gave the matrix the inertia of a minimum. `rhs` has an entry for each variable and then
  /// one for each slot, which is 0, before and after, for an inactive one.
  virtual QpExpected<double> solve(const SlotStatuses& statuses, std::span<double> rhs) = 0;

  [[nodiscard]] virtual int schur_updates() const { return 0; }
};

/// rhs − K·y for the variables and the active rows, where K is the matrix of `solve` with shift δ
/// and y is laid out like its right-hand side. The entries of the inactive rows are those of rhs.
[[nodiscard]] std::vector<double> kkt_residual(const QpContext& context,
                                               const SlotStatuses& statuses, double shift,
                                               std::span<const double> rhs,
                                               std::span<const double> y);

/// Factors the matrix of each new working set.
class RefactoringKkt final : public KktStrategy {
 public:
  explicit RefactoringKkt(const QpContext& context) : context_(context) {}

  QpExpected<double> solve(const SlotStatuses& statuses, std::span<double> rhs) override;

 private:
  QpContext context_;
};

}  // namespace velkin
