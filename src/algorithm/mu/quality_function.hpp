#pragma once

#include <vector>

#include "algorithm/algorithm_options.hpp"

namespace velkin {

class RunelCalculatedQuantities;
struct RunelData;

/// q(σ): an estimate of the optimality error after the longest admissible step along
/// Δaff + σ·Δcen. The infeasibilities are taken to fall linearly with the step sizes.
class QualityFunction {
 public:
  explicit QualityFunction(const AlgorithmOptions& options);

  /// Takes the current iterate, tau and the two directions from `data`.
  void prepare(const RunelData& data, RunelCalculatedQuantities& cq);

  /// Three passes over the bounds, and no allocation.
  [[nodiscard]] double quality_at_sigma(double sigma) const;

 private:
  /// The slacks or the multipliers of all four families in a row, with their two steps.
  struct Ray {
    std::vector<double> start;
    std::vector<double> affine;
    std::vector<double> centering;

    void resize(std::size_t size);
    [[nodiscard]] double step(std::size_t i, double sigma) const {
      return affine[i] + sigma * centering[i];
    }
    [[nodiscard]] double frac_to_bound(double tau, double sigma) const;
  };
  /// Where a step leads.
  struct Outcome {
    double alpha_pri;
    double alpha_du;
    double complementarity;  ///< In the chosen norm.
    double xi;               ///< The smallest product over the average one.
  };

  [[nodiscard]] Outcome outcome_at(double sigma) const;
  [[nodiscard]] double evaluate_quality_function(const Outcome& outcome) const;
  [[nodiscard]] double term(double remaining_fraction, double measure, int count) const;

  QualityNormType norm_type_;
  Centrality centrality_;
  bool balancing_cubic_;

  double tau_ = 0.0;
  double dual_infeasibility_ = 0.0;
  double primal_infeasibility_ = 0.0;
  int n_dual_ = 0;
  int n_pri_ = 0;
  int n_comp_ = 0;
  Ray slacks_;
  Ray multipliers_;
};

}  // namespace velkin
