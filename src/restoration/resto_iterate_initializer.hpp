#pragma once

#include "algorithm/init/iterate_initializer.hpp"
#include "algorithm/iterates_vector.hpp"

namespace velkin {

/// Where the outer run stood when it asked for restoration.
struct RestoEntry {
  IteratesVector iterate;
  VectorPtr c;
  VectorPtr d_minus_s;
  double mu;
};

/// Starts the restoration problem at the outer iterate, with relaxations that satisfy its
/// constraints and lie on its central path. mu starts no smaller than the outer violation.
class RestoIterateInitializer final : public IterateInitializer {
 public:
  RestoIterateInitializer(RestoEntry entry, double rho);

  [[nodiscard]] bool set_initial_iterates(RunelData& data, RunelCalculatedQuantities& cq,
                                          AugSystemSolver& aug_solver) override;

 private:
  RestoEntry entry_;
  double rho_;
};

}  // namespace velkin
