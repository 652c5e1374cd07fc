#pragma once

#include <optional>
#include <span>
#include <vector>

#include "qp/kkt_strategy.hpp"

namespace velkin {

/// Factors one matrix K_max, which has a row for every slot, and represents each later change of
/// the working set as an update u·vᵀ + v·uᵀ. With all updates written K_max + U·Vᵀ, a solve takes
/// one with K_max and one with the dense block C = I + Vᵀ·K_max⁻¹·U (Sherman-Morrison-Woodbury).
///
/// The inertia is checked only when K_max is factored. So a shift lasts only as long as the working
/// set that needed it, and a step of negative curvature has K_max factored afresh.
class SchurKkt final : public KktStrategy {
 public:
  explicit SchurKkt(const QpContext& context) : context_(context) {}

  QpExpected<double> solve(const SlotStatuses& statuses, std::span<double> rhs) override;
  [[nodiscard]] int schur_updates() const override { return updates_; }

 private:
  using Column = std::vector<double>;

  [[nodiscard]] int kmax_dim() const { return context_.problem.n + context_.constraints.slots(); }

  QpExpected<void> follow(const SlotStatuses& statuses);
  QpExpected<void> schur_initial_factor(const SlotStatuses& statuses);
  QpExpected<void> schur_add_or_drop(int slot, bool add);
  QpExpected<void> append_columns(Column u, Column v);
  /// rhs ← (K_max + U·Vᵀ)⁻¹·rhs.
  QpExpected<void> schur_solve(std::span<double> rhs);

  QpContext context_;
  std::optional<SlotStatuses> represented_;  ///< The working set of K_max + U·Vᵀ.
  double shift_ = 0.0;
  std::vector<Column> v_cols_;
  std::vector<Column> w_cols_;              ///< W = K_max⁻¹·U.
  std::vector<std::vector<double>> block_;  ///< The rows of C.
  int updates_ = 0;
};

}  // namespace velkin
