#pragma once

#include <optional>

#include "algorithm/line_search/filter.hpp"
#include "algorithm/line_search/line_search_acceptor.hpp"

namespace velkin {

/// Accepts a point that improves enough on the start in the constraint violation θ or in the
/// barrier objective φ, and that no entry of the filter dominates. Near feasibility, along a good
/// descent direction, it demands an Armijo decrease of φ instead.
class FilterAcceptor final : public LineSearchAcceptor {
 public:
  void reset() override;
  void init_this_line_search(const RunelData& /*data*/, RunelCalculatedQuantities& /*cq*/,
                             const IteratesVector& /*delta*/) override {}
  /// The first call also fixes the two thresholds on θ, as multiples of its θ.
  double calculate_alpha_min(double dphi, double theta) override;
  bool accepts_trial_point(double alpha, const LineSearchReference& start, double theta_trial,
                           double phi_trial) override;
  /// 'f' for an Armijo step, which leaves the filter alone, else 'h'.
  StepKind update_for_next_iteration(double alpha, const LineSearchReference& start,
                                     double phi_trial) override;
  [[nodiscard]] AcceptabilityGuard make_restoration_guard(double theta, double phi) const override;
  void augment_filter(double theta, double phi) override;
  void set_theta_max_fact(double factor) override;

 private:
  [[nodiscard]] double theta_min(double theta) const;
  [[nodiscard]] double theta_max(double theta) const;
  [[nodiscard]] bool improves_on_start(double alpha, const LineSearchReference& start,
                                       double theta_trial, double phi_trial) const;
  void clear_filter_if_it_keeps_blocking();

  Filter filter_;
  double theta_max_fact_ = 1e4;
  std::optional<double> theta_min_;  ///< Below it, the Armijo test can apply.
  std::optional<double> theta_max_;  ///< Above it, nothing is accepted.

  bool last_rejected_by_filter_ = false;
  int filter_rejections_ = 0;  ///< Searches in a row whose last rejection was the filter's.
  int n_filter_resets_ = 0;
};

}  // namespace velkin
