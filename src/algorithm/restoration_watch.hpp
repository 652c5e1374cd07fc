#pragma once

#include <optional>

#include "algorithm/iterates_vector.hpp"

namespace velkin {

/// Notices when entering the restoration phase once more would be futile.
class RestorationWatch {
 public:
  /// Takes note of an entry at `point`, whose violation is `theta`. True if the last entry was at
  /// the same point, or too many in a row were at the point that the phase had just delivered and
  /// hardly lowered the violation.
  [[nodiscard]] bool is_cycling(const IteratesVector& point, double theta);

  /// Takes note of an entry. True if too many in a row were at points that are already feasible.
  [[nodiscard]] bool is_stuck_near_feasibility(bool near_feasible);

  void note_recovery(const IteratesVector& point) { last_recovery_ = {point.x, point.s}; }

  /// A successful line search breaks any cycle.
  void note_regular_step();

  [[nodiscard]] int near_feasible_entries() const { return near_feasible_entries_; }

 private:
  struct PrimalPoint {
    VectorPtr x;
    VectorPtr s;
  };

  std::optional<PrimalPoint> last_entry_;
  std::optional<PrimalPoint> last_recovery_;
  int entries_at_recovery_ = 0;
  double theta_before_streak_ = 0.0;  ///< The violation at the entry before those.
  int near_feasible_entries_ = 0;
};

}  // namespace velkin
