#pragma once

#include <span>
#include <vector>

#include "common/numeric.hpp"
#include "qp/qp_problem.hpp"

namespace velkin {

/// A working set as one list, with a status for each slot of `QpConstraints`.
using SlotStatuses = std::vector<WorkingSetStatus>;

[[nodiscard]] constexpr bool is_active(WorkingSetStatus status) {
  return status != WorkingSetStatus::Inactive;
}

/// A point and the constraints that are held at a bound there.
struct QpIterate {
  std::vector<double> x;
  SlotStatuses statuses;
};

/// A result smaller than this fraction of the numbers that it came from may be rounding alone.
inline constexpr double kRoundingNoise = 256 * kEpsilon;

/// The rows and the bounds of a QP as one list of "slots", lower ≤ aᵀx ≤ upper. Slot j < m is row
/// j, and slot m + i holds the bounds of variable i. An absent bound is infinite.
class QpConstraints {
 public:
  struct Entry {
    int column;  ///< From 0.
    double value;
  };

  /// `tolerance` is `QpOptions::feasibility_tol`.
  QpConstraints(const QpProblem& problem, double tolerance);

  [[nodiscard]] int n() const { return n_; }
  [[nodiscard]] int m() const { return m_; }
  [[nodiscard]] int slots() const { return m_ + n_; }
  [[nodiscard]] bool is_bound(int slot) const { return slot >= m_; }

  [[nodiscard]] double lower(int slot) const { return lower_[slot]; }
  [[nodiscard]] double upper(int slot) const { return upper_[slot]; }
  /// Whether the slot is an equality row or a fixed variable, and so in every working set.
  [[nodiscard]] bool is_equality(int slot) const {
    return upper(slot) - lower(slot) <= (is_bound(slot) ? tolerance_ : 0.0);
  }
  /// The value at which an active slot is held.
  [[nodiscard]] double target(int slot, WorkingSetStatus status) const {
    return status == WorkingSetStatus::AtUpper ? upper(slot) : lower(slot);
  }

  [[nodiscard]] std::span<const Entry> entries(int slot) const {
    return {entries_.data() + start_[slot], entries_.data() + start_[slot + 1]};
  }
  /// aᵀx.
  [[nodiscard]] double value(int slot, std::span<const double> x) const;
  /// ‖a‖∞.
  [[nodiscard]] double norm(int slot) const { return norms_[slot]; }
  /// By how much aᵀx may miss a bound: the tolerance, and what rounding adds at a large x.
  [[nodiscard]] double allowance(int slot, std::span<const double> x) const;

  /// The status of a slot with this value: active if it is within the tolerance of a bound.
  [[nodiscard]] WorkingSetStatus classify(int slot, double value) const;
  /// x, with every slot active that is at a bound there.
  [[nodiscard]] QpIterate classify(std::vector<double> x) const;
  /// Puts each variable with an active bound exactly on that bound.
  void snap(QpIterate& iterate) const;
  /// The most by which x misses a bound, or an active slot's target, in units of the allowance.
  [[nodiscard]] double infeasibility(const QpIterate& iterate) const;
  [[nodiscard]] bool is_feasible(const QpIterate& iterate) const {
    return infeasibility(iterate) <= 1.0;
  }
  /// The point nearest to x within the bounds of the variables.
  [[nodiscard]] std::vector<double> projected(std::span<const double> x) const;
  [[nodiscard]] std::vector<double> projected_origin() const {
    return projected(std::vector<double>(n_));
  }

  /// A caller's working set, made to fit: all equalities are in it, and no absent bound is.
  [[nodiscard]] SlotStatuses normalize(const WorkingSet& working_set) const;

 private:
  void index_by_rows(const GenTMatrix& a);
  void append_bounds(std::span<const double> lower, std::span<const double> upper);

  int n_;
  int m_;
  double tolerance_;
  std::vector<double> lower_;
  std::vector<double> upper_;
  std::vector<int> start_;  ///< Where each slot's entries begin.
  std::vector<Entry> entries_;
  std::vector<double> norms_;
};

}  // namespace velkin
