#pragma once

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
  /// Whether the factor still holds K0.
  [[nodiscard]] bool has_base() const {
    return base_.has_value() && base_->generation == factor_.generation();
  }
  /// Of inertia control's sequence of shifts, the one that K0 carries, 0 being none; −1 if there is
  /// no K0.
  [[nodiscard]] int step() const { return base_ ? base_->step : -1; }
  [[nodiscard]] double shift() const { return base_ ? base_->shift : 0.0; }
  /// Borders added and removed so far.
  [[nodiscard]] int updates() const { return updates_; }

  /// K0 is now the last matrix of the factor: that of `statuses`, with H + shift·I for the `step`
  /// of inertia control's sequence, whose packed unknowns are `unknowns` (as `kkt_working_set` lays
  /// them out) and which has `negative` negative eigenvalues.
  void reset(const SlotStatuses& statuses, std::vector<int> unknowns, int step, double shift,
             int negative);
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
    int step;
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

/// Solves each working set's KKT system with a bordered factor, and factors a working set's matrix
/// afresh only where no kept factor can tell its inertia or solve with it accurately.
///
/// Each working set gets the shift that inertia control would give it: the first of 0, δ₁, δ₂, …
/// under which its matrix has the inertia of a minimum. Adding δ·I to the variables' block raises
/// every eigenvalue, so the count of negative ones cannot grow with δ, and it never falls below the
/// count of rows: the shifts that fail are exactly those before the first that serves. A kept
/// factor of an earlier working set's matrix with one of the shifts, bordered, tells on which side
/// of that first shift its own lies. A factor is kept on the context's linear solver and on each
/// of its companions, whatever its inertia: the shifts met last are the ones likely to tell.
class BorderedKkt final : public KktStrategy {
 public:
  explicit BorderedKkt(const QpContext& context);

  QpExpected<double> solve(const SlotStatuses& statuses, std::span<double> rhs) override;

  /// Borders added to and removed from the kept factors so far.
  [[nodiscard]] int border_updates() const;

 private:
  /// What is known, for one working set, of the steps of the sequence of shifts.
  struct Bracket {
    int failing = -1;                  ///< The last step known to fail.
    int serving = 0;                   ///< The first known to serve, or one beyond the last step.
    BorderedFactor* server = nullptr;  ///< A kept factor with that shift, that follows the set.
    bool solved = false;               ///< y is the solution with that shift.
    std::vector<double> left;          ///< Then the residual of y.
  };

  /// Reads the working set's inertia off the kept factors, nearest the last answer first.
  QpExpected<void> consult_kept_factors(const SlotStatuses& statuses, Bracket& bracket);
  /// y from the bracket's server, if its solve is accurate.
  QpExpected<bool> solve_bordered(const SlotStatuses& statuses, std::span<const double> rhs,
                                  std::span<const double> remaining, std::span<double> y,
                                  Bracket& bracket);
  /// Factors the working set's matrix with the shift of `step`, keeps the factor, and solves if it
  /// has the inertia of a minimum.
  QpExpected<void> factor_afresh(const SlotStatuses& statuses, std::span<const double> rhs,
                                 std::span<const double> remaining, std::span<double> y, int step,
                                 Bracket& bracket);
  /// The kept factor to hold a new one with the shift of `step`.
  BorderedFactor& factor_for(int step, const Bracket& bracket);
  [[nodiscard]] bool is_accurate(const SlotStatuses& statuses, std::span<const double> remaining,
                                 std::span<const double> left, std::span<const double> y) const;

  [[nodiscard]] int n_variables() const { return context_.problem.n; }
  [[nodiscard]] int last_step() const { return static_cast<int>(shifts_.size()) - 1; }

  QpContext context_;
  KktColumns columns_;
  std::vector<double> shifts_;  ///< Of each step: 0, and then δ₁ = initial_shift, δₜ₊₁ = factor·δₜ.
  std::vector<BorderedFactor> kept_;
  int last_answer_ = 0;  ///< The step that served the last working set.
};

}  // namespace velkin
