#pragma once

#include "algorithm/algorithm_options.hpp"
#include "algorithm/init/iterate_initializer.hpp"
#include "algorithm/iterates_vector.hpp"

namespace velkin {

/// The warm start: the current iterate if it has values, else the problem's own x and multipliers.
/// Either way the multipliers are kept from being huge, and those of the bounds from being zero.
class WarmStartIterateInitializer final : public IterateInitializer {
 public:
  explicit WarmStartIterateInitializer(AlgorithmOptions options);

  [[nodiscard]] bool set_initial_iterates(RunelData& data, RunelCalculatedQuantities& cq,
                                          AugSystemSolver& aug_solver) override;

 private:
  bool read_iterate_from_problem(RunelData& data, RunelCalculatedQuantities& cq) const;
  void bound_multipliers(IteratesVector& iterate) const;

  AlgorithmOptions options_;
};

}  // namespace velkin
