#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "qp/dense_ldlt.hpp"
#include "qp/kkt_strategy.hpp"

namespace velkin {

/// The columns of H, in full, and of A, by variable.
struct KktColumns {
  using Sparse = std::vector<std::pair<int, double>>;

  explicit KktColumns(const QpContext& context);

  std::vector<Sparse> h;  ///< (variable, value).
  std::vector<Sparse> a;  ///< (row, value).
  double largest_entry = 1.0;
};

/// The factor of K0, the matrix of one working set, as `RefactoringKkt` factors it, bordered to
/// the matrix of a later working set: [K0 B; Bᵀ D], with a column of B for each slot whose status
/// differs from K0's. A solve takes one with K0 and one with the dense Schur complement
/// S = D − Bᵀ·K0⁻¹·B, and a change of the working set one solve with K0.
///
/// A slot that K0 holds is taken out by a unit column, which forces its unknown to 0 and lets its
/// equation go; that adds one positive and one negative eigenvalue. So the working set's matrix
/// has as many negative eigenvalues as K0 and S together, less one for each slot taken out.
class BorderedFactor {
 public:
  BorderedFactor(const QpContext& context, const KktColumns& columns, QpFactor& factor)
      : context_(context), columns_(columns), factor_(factor) {}

  [[nodiscard]] QpFactor& factor() { return factor_; }
  [[nodiscard]] bool has_base() const { return base_.has_value(); }
  [[nodiscard]] double shift() const { return base_ ? base_->shift : 0.0; }
  /// Borders added and removed so far.
  [[nodiscard]] int updates() const { return updates_; }

  /// K0 is now the last matrix of the factor: that of `statuses`, with H + shift·I, whose packed
  /// unknowns are `unknowns` (as `kkt_working_set` lays them out) and which has `negative`
  /// negative eigenvalues.
  void reset(const SlotStatuses& statuses, std::vector<int> unknowns, double shift, int negative);
  void clear();

  /// Borders K0 to the working set `statuses`. False where the factor no longer holds K0, or the
  /// border would grow beyond its limit.
  QpExpected<bool> follow(const SlotStatuses& statuses);
  /// Of the working set's matrix, once followed; nothing if S is too near to singular to tell.
  [[nodiscard]] std::optional<int> negative_eigenvalues() const;
  /// Solves for the unknowns of the working set that is followed; see `KktStrategy::solve`.
  QpExpected<void> solve(std::span<const double> remaining, std::span<double> y) const;

 private:
  /// A slot whose status differs from the one it has in K0.
  struct Border {
    int slot;
    bool active;                ///< Its status now.
    KktColumns::Sparse column;  ///< Of B, by positions of K0.
    std::vector<double> w;      ///< K0⁻¹ times the column.
    double scale;               ///< Of the terms that its diagonal entry of S sums.
  };

  /// The working set that K0 was factored for.
  struct Base {
    SlotStatuses statuses;
    std::vector<int> unknowns;  ///< Of each position of K0: i for variable i, n + j for row j.
    std::vector<int> position;  ///< Of each unknown in K0, or −1.
    double shift;
    int negative;
    int generation;  ///< Of the factor, while it holds K0.
  };

  [[nodiscard]] int n() const { return context_.problem.n; }
  /// The unknown of the variable or the multiplier of a slot.
  [[nodiscard]] int unknown_of(int slot) const;
  /// Whether the border gives the slot an unknown of its own: a row added or a variable freed.
  [[nodiscard]] bool has_unknown(const Border& border) const {
    return border.active != context_.constraints.is_bound(border.slot);
  }

  QpExpected<void> add_border(int slot, bool active);
  void remove_border(std::size_t index);
  /// The coupling of two border unknowns in the working set's matrix.
  [[nodiscard]] double coupling(const Border& a, const Border& b) const;

  QpContext context_;
  const KktColumns& columns_;
  QpFactor& factor_;

  std::optional<Base> base_;
  std::vector<Border> borders_;
  std::vector<int> border_of_;              ///< Of each slot, its index in `borders_`, or −1.
  std::vector<std::vector<double>> schur_;  ///< S, in full.
  std::optional<DenseLdlt> schur_factor_;
  int updates_ = 0;
};

/// Solves each working set's KKT system with a bordered factor, and factors the working set's
/// matrix afresh only where the border is full, where a solve leaves a larger residual than a
/// factorisation would, or where the inertia says that the working set needs another shift.
///
/// Two factors are kept: one of H itself, whose inertia, bordered, tells whether a working set
/// needs a shift, and one of H + δ·I for a run of working sets that do.
class BorderedKkt final : public KktStrategy {
 public:
  explicit BorderedKkt(const QpContext& context);

  QpExpected<double> solve(const SlotStatuses& statuses, std::span<double> rhs) override;
  [[nodiscard]] int schur_updates() const override;

 private:
  enum class Outcome : std::uint8_t {
    Solved,
    NeedsShift,  ///< The matrix has not the inertia of a minimum.
    Unknown,     ///< The bordered factor cannot tell, or its solve is not accurate.
  };

  /// y from a bordered factor, if it follows `statuses` with the inertia of a minimum and solves
  /// accurately. `left` becomes the residual.
  QpExpected<Outcome> try_bordered(BorderedFactor& bordered, const SlotStatuses& statuses,
                                   std::span<const double> rhs, std::span<const double> remaining,
                                   std::span<double> y, std::vector<double>& left);
  [[nodiscard]] bool is_accurate(const SlotStatuses& statuses, std::span<const double> remaining,
                                 std::span<const double> left, std::span<const double> y) const;
  /// Factors the working set's matrix with H, and solves if its inertia is that of a minimum.
  QpExpected<bool> factor_unshifted(const SlotStatuses& statuses, std::span<const double> remaining,
                                    std::span<double> y);
  /// Factors it with the first shift of inertia control beyond `first_shift` that serves.
  QpExpected<double> factor_shifted(const SlotStatuses& statuses, std::span<const double> remaining,
                                    std::span<double> y, double first_shift);

  [[nodiscard]] int n_variables() const { return context_.problem.n; }

  QpContext context_;
  KktColumns columns_;
  BorderedFactor exact_;
  std::optional<BorderedFactor> shifted_;  ///< Present if the factor has a companion.
};

}  // namespace velkin
