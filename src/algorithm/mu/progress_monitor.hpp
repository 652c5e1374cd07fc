#pragma once

#include <deque>

#include "algorithm/algorithm_options.hpp"
#include "algorithm/line_search/filter.hpp"

namespace velkin {

class RunelCalculatedQuantities;

/// Tells the adaptive barrier update whether the current iterate improves on the earlier iterates
/// of its free mode: in the KKT error, or in a filter over constraint violation and objective.
class ProgressMonitor {
 public:
  explicit ProgressMonitor(const AlgorithmOptions& options);

  [[nodiscard]] bool check_sufficient_progress(RunelCalculatedQuantities& cq) const;
  /// Makes the current iterate one of those to improve on.
  void remember(int iter_count, RunelCalculatedQuantities& cq);
  void clear();

  [[nodiscard]] const Filter& filter() const { return filter_; }
  /// By how much a point must beat the filter.
  [[nodiscard]] static double filter_margin(RunelCalculatedQuantities& cq);

 private:
  MuGlobalization globalization_;
  std::size_t history_length_;
  double required_reduction_;
  std::deque<double> kkt_error_history_;  ///< Oldest first.
  Filter filter_;
};

}  // namespace velkin
