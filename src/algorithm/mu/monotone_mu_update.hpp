#pragma once

#include "algorithm/algorithm_options.hpp"
#include "algorithm/mu/mu_update.hpp"

namespace velkin {

/// The Fiacco-McCormick strategy: mu stays until its barrier problem is solved well enough, then
/// falls, but not below what the tolerances need.
class MonotoneMuUpdate final : public MuUpdate {
 public:
  /// With `skip_next_update`, the first update leaves mu and tau as they are.
  explicit MonotoneMuUpdate(AlgorithmOptions options, bool skip_next_update = false);

  void initialize(RunelData& data) override;
  double update_barrier_parameter(RunelData& data, RunelCalculatedQuantities& cq,
                                  PdSearchDirCalc& search_dir) override;
  [[nodiscard]] bool in_monotone_mode() const override { return true; }

 private:
  bool decrease(RunelData& data, double mu_min) const;

  AlgorithmOptions options_;
  bool skip_next_update_;
};

}  // namespace velkin
