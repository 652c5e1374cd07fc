#pragma once

#include "algorithm/restoration_phase.hpp"

namespace velkin {

class RunelNlp;

/// Restoration for the restoration problem itself. That needs no iteration: for any x, the
/// relaxations can be chosen so that its constraints hold.
class RestoRestorationPhase final : public RestorationPhase {
 public:
  /// The outer problem must outlive this object.
  RestoRestorationPhase(RunelNlp& orig_nlp, double rho) : orig_nlp_(orig_nlp), rho_(rho) {}

  [[nodiscard]] int restoration_iterations() const override { return 0; }
  RestorationResult run_restoration(RunelData& data, RunelCalculatedQuantities& cq,
                                    AugSystemSolver& aug_solver) override;
  void set_acceptability_guard(AcceptabilityGuard /*guard*/) override {}
  void set_verbose(bool /*verbose*/) override {}

 private:
  RunelNlp& orig_nlp_;
  double rho_;
};

}  // namespace velkin
