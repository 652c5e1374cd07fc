#pragma once

#include <memory>
#include <optional>

#include "algorithm/algorithm_options.hpp"
#include "algorithm/iterates_vector.hpp"
#include "algorithm/line_search/line_search_acceptor.hpp"

namespace velkin {

class PdSearchDirCalc;
class SymMatrix;

enum class LineSearchStatus {
  Accepted,       ///< `data.trial` is the next iterate.
  AlphaTooSmall,  ///< The step size fell below the smallest one worth trying.
  Stopped,        ///< No point was accepted, for any other reason.
};

/// Halves the step until its acceptor takes the trial point, with three aids:
///
/// - second-order corrections, when the full step increases the constraint violation;
/// - a watchdog, which after many shortened steps takes a few full ones on trust, and returns to
///   where it started unless they pay off;
/// - soft restoration, which after a failed search takes steps that reduce the primal-dual error,
///   before the restoration phase is asked for.
class BacktrackingLineSearch {
 public:
  BacktrackingLineSearch(AlgorithmOptions options, std::unique_ptr<LineSearchAcceptor> acceptor);

  /// Searches from `data.curr` along `delta`, within the given step limits, and notes in `data` how
  /// the step was found. The watchdog may replace `data.curr` and `data.delta` by earlier ones.
  /// Without `search_dir` there are no second-order corrections.
  [[nodiscard]] LineSearchStatus find_acceptable_trial_point(
      RunelData& data, RunelCalculatedQuantities& cq, const IteratesVector& delta,
      PdSearchDirCalc* search_dir, double alpha_primal_max, double alpha_dual_max);

  /// To be called before the restoration phase, whose result a return of the watchdog would undo.
  void stop_watchdog();

  [[nodiscard]] LineSearchAcceptor& acceptor() { return *acceptor_; }

  /// Whether the watchdog gives up a step that blows the violation or the barrier objective up.
  /// A restoration's own problem starts feasible and may have to leave that far behind.
  void set_blow_up_guard(bool on) { blow_up_guard_ = on; }

 private:
  /// A direction with its step limits, and the values that its trial points are measured against.
  struct Ray {
    IteratesVector delta;
    double alpha_primal_max;
    double alpha_dual_max;
    LineSearchReference start;
  };
  struct Watchdog {
    IteratesVector iterate;
    std::shared_ptr<const SymMatrix> w;
    Ray ray;
    int trial_count = 0;
  };
  struct BacktrackOutcome {
    LineSearchStatus status;
    double alpha;     ///< The primal step size of the last trial point.
    int n_steps = 0;  ///< The cuts before that point.
    bool evaluation_error = false;
    /// The last trial point made the violation or the barrier objective worse by orders of
    /// magnitude.
    bool blew_up = false;
  };
  enum class SoftRestoOutcome { Continue, AcceptorAccepted, Failed };

  void update_watchdog(const RunelData& data, const Ray& ray);
  bool take_watchdog_step(RunelData& data, const Ray& ray, const BacktrackOutcome& outcome);
  Ray return_to_watchdog_point(RunelData& data, RunelCalculatedQuantities& cq);

  BacktrackOutcome backtrack(RunelData& data, RunelCalculatedQuantities& cq, const Ray& ray,
                             double alpha, PdSearchDirCalc* search_dir);
  [[nodiscard]] bool needs_correction(const LineSearchReference& start, double theta_trial) const;
  bool try_second_order_corrections(RunelData& data, RunelCalculatedQuantities& cq,
                                    PdSearchDirCalc& search_dir, const LineSearchReference& start,
                                    double alpha);

  LineSearchStatus begin_soft_resto(RunelData& data, RunelCalculatedQuantities& cq,
                                    const IteratesVector& delta, const BacktrackOutcome& failure);
  LineSearchStatus continue_soft_resto(RunelData& data, RunelCalculatedQuantities& cq,
                                       const IteratesVector& delta);
  SoftRestoOutcome try_soft_resto_step(RunelData& data, RunelCalculatedQuantities& cq,
                                       const IteratesVector& delta);

  AlgorithmOptions options_;
  std::unique_ptr<LineSearchAcceptor> acceptor_;

  std::optional<double> last_mu_;
  int shortened_iter_count_ = 0;  ///< Iterations in a row whose step was cut.
  bool blow_up_guard_ = true;
  std::optional<Watchdog> watchdog_;
  std::optional<int> soft_resto_count_;  ///< Set while soft restoration is going on.
};

}  // namespace velkin
