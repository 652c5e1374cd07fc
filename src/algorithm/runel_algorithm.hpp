#pragma once

#include <memory>
#include <optional>

#include "algorithm/alg_builder.hpp"
#include "algorithm/restoration_phase.hpp"
#include "algorithm/restoration_watch.hpp"
#include "nlp/solver_return.hpp"

namespace velkin {

class Diagnostics;
class IterationDump;
class TNLP;

/// What a run needs besides its context and its strategies.
struct RunSettings {
  /// The run ends when the iteration count, which need not start at 0, would reach this.
  int max_iter = 3000;
  bool print_iterations = true;
  /// Whether `RUNEL_ITER_DUMP_PATH` applies. A nested run would overwrite the outer run's file.
  bool binary_dump = true;
  /// Whose `intermediate_callback` is called, if anybody's.
  TNLP* tnlp = nullptr;
  std::shared_ptr<Diagnostics> diagnostics = nullptr;
  /// Without one, a failed step ends the run.
  std::unique_ptr<RestorationPhase> restoration_phase = nullptr;
};

/// The main loop of the primal-dual interior-point method.
class RunelAlgorithm {
 public:
  /// The context must outlive this object.
  RunelAlgorithm(SolveContext& context, AlgComponents components, RunSettings settings);

  /// Iterates until there is a verdict, and leaves the final point in the context. To be called
  /// once. `data().curr` has no values only if the starting point failed, with `InternalError`.
  /// Exceptions of the problem's functions pass through.
  [[nodiscard]] SolverReturn optimize();

  [[nodiscard]] const RestorationStatistics& restoration_statistics() const {
    return restoration_statistics_;
  }

 private:
  /// Why the run ends, or nothing if it goes on.
  using Verdict = std::optional<SolverReturn>;

  static Verdict verdict_of(ConvergenceStatus status);

  bool initialize();
  bool announce_iterate(IterationDump& dump);
  bool intermediate_callback_step();

  Verdict perform_iteration();
  void report_iteration();
  Verdict check_termination();
  /// Ends the run where `judgement` says so, at the point that it names.
  Verdict conclude(const Judgement& judgement);
  /// `conclude` for a judgement that always ends the run.
  SolverReturn end_with(const Judgement& judgement);
  void update_hessian();
  Verdict update_barrier_parameter();
  bool oracle_asks_for_restoration();
  bool compute_search_direction();
  bool find_trial_point();
  void take_tiny_step(const IteratesVector& delta, double alpha_primal, double alpha_dual);
  void accept_trial_point();

  Verdict enter_restoration();
  RestorationResult run_restoration_phase();

  SolveContext& context_;
  RunelData& data_;
  RunelCalculatedQuantities& cq_;
  AlgComponents strategies_;
  RunSettings settings_;

  std::optional<IteratesVector> last_acceptable_iterate_;
  bool tiny_step_last_iteration_ = false;
  RestorationWatch restoration_watch_;
  RestorationStatistics restoration_statistics_;
};

}  // namespace velkin
