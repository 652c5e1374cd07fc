/*
 * Chooses the route of a solve and falls back from the plain interior-point run to the ℓ1 penalty
 * when that may help. An `Attempt` carries status, point and context from the route up to
 * `optimize_tnlp`, which calls the hook and returns the status alone. The routes share `options_`
 * and `statistics_`, and the retry changes both, so the order of its steps matters.
 */
#include "application/runel_application.hpp"

#include "common/option_reader.hpp"
#include "common/option_table.hpp"
#include "common/text.hpp"
#include "tivak-adapter/linear_solve_stats.hpp"

namespace velkin {
namespace {

constexpr std::string_view kL1Option = "l1_exact_penalty_barrier";

// `SolvedToAcceptableLevel` is here although `is_solved` accepts it, since a retry may still reach
// full success. Running out of time is not.
bool l1_retry_may_help(ApplicationReturnStatus status) {
  using enum ApplicationReturnStatus;
  return status == NotEnoughDegreesOfFreedom || status == RestorationFailed ||
         status == MaximumIterationsExceeded || status == SolvedToAcceptableLevel ||
         status == InfeasibleProblemDetected;
}

}  // namespace

RunelApplication::RunelApplication()
    : options_(option_table()), linear_solve_stats_(std::make_shared<SharedLinearSolveStats>()) {}

bool RunelApplication::selects_sqp() const {
  return equals_ignoring_case(OptionReader(options_).text("algorithm").value_or(""),
                              "active-set-sqp");
}

ApplicationReturnStatus RunelApplication::optimize_tnlp(const std::shared_ptr<TNLP>& tnlp) {
  if (selects_sqp()) return solve_active_set_sqp(tnlp);
  const std::optional<NlpInfo> info = tnlp->get_nlp_info();
  if (!info) return ApplicationReturnStatus::InvalidProblemDefinition;

  const Attempt attempt = solve_by_barrier_method(tnlp, *info);
  // Calling an empty `std::function` throws, so a run must leave `context` null when no hook is
  // set.
  if (is_solved(attempt.status) && attempt.context) {
    hook_({.context = attempt.context, .n_user = info->n});
  }
  return attempt.status;
}

RunelApplication::Attempt RunelApplication::solve_by_barrier_method(
    const std::shared_ptr<TNLP>& tnlp, const NlpInfo& info) {
  // Without rows there is nothing to penalise, so the ℓ1 options are not even read.
  if (info.m <= 0) {
    Attempt attempt = solve_interior_point(tnlp);
    warn_if_objective_is_loose(attempt);
    return attempt;
  }

  const OptionReader read(options_);
  const bool penalize = read.is_on(kL1Option);
  if (penalize) {
    // An empty result comes before any penalty run has started, so the plain run below begins
    // afresh.
    if (auto attempt = solve_l1_penalty(tnlp)) return *std::move(attempt);
  }
  // With the option on, the route has already declined this problem, and a retry would meet the
  // same checks.
  const bool may_retry = read.is_on("l1_fallback_on_restoration_failure") && !penalize;
  Attempt first = solve_interior_point(tnlp);
  warn_if_objective_is_loose(first);
  if (!may_retry || !l1_retry_may_help(first.status)) return first;
  return retry_with_l1_penalty(tnlp, info, std::move(first));
}

RunelApplication::Attempt RunelApplication::retry_with_l1_penalty(const std::shared_ptr<TNLP>& tnlp,
                                                                  const NlpInfo& info,
                                                                  Attempt first) {
  SolveStatistics first_statistics = statistics_;
  // The option is on during the retry, so that its listing of the user's options is true.
  (void)options_.set_string_value(kL1Option, "yes");
  std::optional<Attempt> retry = solve_l1_penalty(tnlp);
  (void)options_.set_string_value(kL1Option, "no");
  // No penalty run took place, so the first run's point and figures still stand.
  if (!retry) return first;
  // Stricter than `is_solved`: if the first run ended in `RestorationFailed` and the retry in
  // `SolvedToAcceptableLevel`, the first is returned.
  if (retry->status == ApplicationReturnStatus::SolveSucceeded) return *std::move(retry);

  // The first status stands, and so must the point and the figures that it speaks of.
  statistics_ = std::move(first_statistics);
  // Has to follow the retry, which may have handed over its own point; zeros replace that point if
  // the first run had none.
  tnlp->finalize_solution(first.solution ? *first.solution : FinalSolution::zeros(info));
  return first;
}

}  // namespace velkin
