#pragma once

#include <optional>

#include "algorithm/iterates_vector.hpp"
#include "algorithm/mu/mu_update.hpp"
#include "algorithm/mu/progress_monitor.hpp"
#include "algorithm/mu/quality_function_oracle.hpp"
#include "linalg/matrix.hpp"

namespace velkin {

/// In free mode an oracle proposes a new mu in every iteration. When the iterates stop making
/// progress the update turns to fixed mode, where mu falls monotonically, until they make progress
/// again.
class AdaptiveMuUpdate final : public MuUpdate {
 public:
  explicit AdaptiveMuUpdate(const AlgorithmOptions& options);

  void initialize(RunelData& data) override;
  double update_barrier_parameter(RunelData& data, RunelCalculatedQuantities& cq,
                                  PdSearchDirCalc& search_dir) override;
  /// False in fixed mode too.
  [[nodiscard]] bool in_monotone_mode() const override { return false; }

 private:
  struct Infeasibilities {
    double dual;
    double primal;
  };

  double enter_fixed_mode(RunelData& data, RunelCalculatedQuantities& cq);
  double fixed_mode_step(RunelData& data, RunelCalculatedQuantities& cq, bool tiny_step) const;
  double free_mode_step(RunelData& data, RunelCalculatedQuantities& cq,
                        PdSearchDirCalc& search_dir);
  bool is_unfit_for_probing(const RunelData& data, RunelCalculatedQuantities& cq) const;
  double ask_oracle(RunelData& data, RunelCalculatedQuantities& cq, PdSearchDirCalc& search_dir);
  double lower_safeguard(RunelCalculatedQuantities& cq);
  void trace_mode_change(const RunelData& data, RunelCalculatedQuantities& cq,
                         bool tiny_step) const;

  AlgorithmOptions options_;
  ProgressMonitor progress_;
  QualityFunctionOracle quality_oracle_;

  bool free_mode_ = true;
  std::optional<MuRange> range_;  ///< Known from the first update on.
  std::optional<Infeasibilities> first_infeasibilities_;
  // The last iterate of free mode and its Hessian, if they are to be restored.
  std::optional<IteratesVector> remembered_iterate_;
  SymMatrixPtr remembered_w_;
};

}  // namespace velkin
