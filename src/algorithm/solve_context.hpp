#pragma once

#include <memory>

#include "algorithm/calculated_quantities.hpp"
#include "algorithm/runel_data.hpp"

namespace velkin {

class AugSystemSolver;
class PdFullSpaceSolver;

/// What one interior-point run works on: the problem, the iterates, the quantities derived from
/// them and the factorised KKT system. The main loop and its strategies borrow it; whoever shares
/// it beyond the run can go on solving with the last factorisation.
class SolveContext {
 public:
  /// The problem's bounds and scaling must be final. `data().curr` starts as eight dense parts of
  /// the problem's dimensions without values, for the iterate initializer to replace.
  SolveContext(std::shared_ptr<RunelNlp> nlp, std::unique_ptr<AugSystemSolver> aug_solver);
  ~SolveContext();
  SolveContext(const SolveContext&) = delete;
  SolveContext& operator=(const SolveContext&) = delete;

  [[nodiscard]] RunelNlp& nlp() { return *nlp_; }
  [[nodiscard]] RunelData& data() { return data_; }
  [[nodiscard]] RunelCalculatedQuantities& cq() { return cq_; }
  [[nodiscard]] PdFullSpaceSolver& pd_solver() { return *pd_solver_; }
  [[nodiscard]] AugSystemSolver& aug_solver();

 private:
  std::shared_ptr<RunelNlp> nlp_;
  RunelData data_;
  RunelCalculatedQuantities cq_;
  std::unique_ptr<PdFullSpaceSolver> pd_solver_;
};

}  // namespace velkin
