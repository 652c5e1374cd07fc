#pragma once

#include <optional>

#include "algorithm/mu/barrier_rules.hpp"
#include "algorithm/mu/golden_section.hpp"
#include "algorithm/mu/quality_function.hpp"

namespace velkin {

class PdSearchDirCalc;

/// Proposes mu = σ·(average complementarity) with the σ that minimises the `QualityFunction`.
class QualityFunctionOracle {
 public:
  explicit QualityFunctionOracle(const AlgorithmOptions& options);

  /// Nothing when the affine or the centering direction cannot be computed.
  [[nodiscard]] std::optional<double> calculate_mu(const MuRange& range, RunelData& data,
                                                   RunelCalculatedQuantities& cq,
                                                   PdSearchDirCalc& search_dir);

 private:
  struct Interval {
    double lower;
    double upper;
  };

  [[nodiscard]] double sigma_just_below_one() const;
  [[nodiscard]] Interval upward_interval(const MuRange& range, double avrg_compl) const;
  [[nodiscard]] Interval downward_interval(const MuRange& range, double avrg_compl) const;
  [[nodiscard]] double best_sigma(const MuRange& range, double avrg_compl) const;
  void trace_sweep(int iter, const MuRange& range, double avrg_compl) const;

  double sigma_min_;
  double sigma_max_;
  SectionLimits limits_;
  QualityFunction quality_;
};

}  // namespace velkin
