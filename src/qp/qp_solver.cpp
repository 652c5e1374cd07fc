#include "qp/qp_solver.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>

#include "common/numeric.hpp"
#include "qp/active_set_loop.hpp"
#include "qp/bordered_kkt.hpp"
#include "qp/elastic.hpp"
#include "qp/schur.hpp"

namespace velkin {
namespace {

/// What the caller knows of the solution; null for what it does not.
struct Guess {
  const WorkingSet* working_set = nullptr;
  // Read only together with a working set; a point alone is ignored.
  const std::vector<double>* x = nullptr;
};

/// The end of the runs on one Hessian, or nothing if a start has led nowhere.
using Attempt = QpExpected<std::optional<ActiveSetRun>>;

// A success that holds nothing, so that callers can tell it from an error.
Attempt no_start() { return std::optional<ActiveSetRun>(); }

/// An inertia failure that no shift cures means a dependent working set. Another start may do.
Attempt to_attempt(QpExpected<ActiveSetRun> run) {
  if (run) return std::optional(*std::move(run));
  return run.error().inertia_failure ? no_start() : Unexpected{run.error()};
}

// The textbook option turns off both rules together.
PivotRules general_rules(const QpOptions& options) {
  return {.harris = !options.textbook_ratio_test, .drop_worst = !options.textbook_ratio_test};
}

bool has_inequality_rows(const QpConstraints& constraints) {
  for (int row = 0; row < constraints.m(); ++row) {
    if (!constraints.is_equality(row)) return true;
  }
  return false;
}

bool has_bounds(const QpConstraints& constraints) {
  for (int slot = constraints.m(); slot < constraints.slots(); ++slot) {
    if (std::isfinite(constraints.lower(slot)) || std::isfinite(constraints.upper(slot))) {
      return true;
    }
  }
  return false;
}

/// The minimiser of the objective, shifted if need be, with every active slot at its bound.
QpExpected<ActiveSetRun> minimize_on(const QpContext& context, SlotStatuses statuses) {
  const int n = context.problem.n;
  // The right-hand side is −g followed by one target per slot, with 0 for inactive slots. The
  // solve replaces it by x followed by the multipliers, which is how it is split below.
  std::vector<double> rhs(n + statuses.size());
  std::ranges::transform(context.problem.g, rhs.begin(), std::negate{});
  for (int slot = 0; slot < context.constraints.slots(); ++slot) {
    if (is_active(statuses[slot])) rhs[n + slot] = context.constraints.target(slot, statuses[slot]);
  }
  const auto shift = RefactoringKkt(context).solve(statuses, rhs);
  if (!shift) return Unexpected{shift.error()};
  return ActiveSetRun{.status = QpStatus::Optimal,
                      .iterate = {{rhs.begin(), rhs.begin() + n}, std::move(statuses)},
                      .multipliers = {rhs.begin() + n, rhs.end()},
                      .hessian_shift = *shift};
}

Attempt run_from(const QpContext& context, QpIterate start, PivotRules rules, bool use_schur) {
  // Snapping moves x, and with it the values of the rows, so feasibility can be judged only
  // afterwards.
  context.constraints.snap(start);
  if (!context.constraints.is_feasible(start)) return no_start();
  // More than n active slots cannot have independent gradients in n dimensions: with n = 2, a
  // third one makes the KKT matrix singular.
  if (std::ranges::count_if(start.statuses, is_active) > context.problem.n) return no_start();
  if (use_schur) {
    SchurKkt kkt(context);
    return to_attempt(active_set_loop(context, kkt, rules, std::move(start)));
  }
  BorderedKkt kkt(context);
  return to_attempt(active_set_loop(context, kkt, rules, std::move(start)));
}

Attempt run_general(const QpContext& context, QpIterate start) {
  PivotRules rules = general_rules(context.options);
  // Schur updates drop the worst multiplier even when the textbook option asks for the first wrong
  // one. The ratio test still follows that option.
  rules.drop_worst |= context.options.use_schur_updates;
  return run_from(context, std::move(start), rules, context.options.use_schur_updates);
}

/// For a problem in which only the bounds of the variables can enter or leave the working set.
Attempt run_on_bounds(const QpContext& context, QpIterate start) {
  // The plain ratio test is used here whatever the options say, and so is the bordered matrix in
  // place of Schur updates.
  return run_from(context, std::move(start), {.harris = false}, false);
}

/// `near` becomes the point that the guess leads to, feasible or not.
Attempt solve_warm(const QpContext& context, const Guess& guess, std::vector<double>& near) {
  if (guess.working_set == nullptr) return no_start();
  SlotStatuses statuses = context.constraints.normalize(*guess.working_set);
  if (guess.x != nullptr) {
    // Stored before the run, so that the elastic mode can start from this point if both attempts
    // come to nothing.
    near = *guess.x;
    Attempt attempt = run_general(context, {*guess.x, std::move(statuses)});
    // Returns on an error or on a finished run. Only a start that led nowhere goes on to the
    // second attempt.
    if (!attempt || *attempt) return attempt;
    // A feasible point is worth having even if its working set is dependent.
    return run_general(context, {*guess.x, SlotStatuses(context.constraints.slots())});
  }

  // Without a point, the minimiser on the guessed working set supplies one. It may violate slots
  // outside that set, which run_from checks.
  Attempt minimum = to_attempt(minimize_on(context, std::move(statuses)));
  if (!minimum || !*minimum) return minimum;
  near = (*minimum)->iterate.x;
  return run_general(context, std::move((*minimum)->iterate));
}

/// `minimum_x` becomes the minimiser on the equality rows, if there are rows.
Attempt solve_cold(const QpContext& context, std::vector<double>& minimum_x) {
  const QpConstraints& constraints = context.constraints;
  // Without rows, the origin moved into the bounds is feasible, so no factorisation is needed to
  // find a start. A variable with bounds 1 and 3 starts at 1, active at its lower bound.
  if (constraints.m() == 0 && has_bounds(constraints)) {
    return run_on_bounds(context, constraints.classify(constraints.projected_origin()));
  }

  SlotStatuses equality_rows(constraints.slots());
  for (int row = 0; row < constraints.m(); ++row) {
    // Fixed variables are left out here. They become active when the minimiser is classified, and
    // snapping then puts them on their values.
    if (constraints.is_equality(row)) equality_rows[row] = WorkingSetStatus::Equality;
  }
  Attempt minimum = to_attempt(minimize_on(context, std::move(equality_rows)));
  if (!minimum || !*minimum) return minimum;

  minimum_x = (*minimum)->iterate.x;
  // Slots that the minimiser happens to touch join the working set, which may make it dependent or
  // larger than n; run_from and to_attempt turn that into an empty attempt.
  QpIterate start = constraints.classify((*minimum)->iterate.x);
  if (has_inequality_rows(constraints)) return run_general(context, std::move(start));
  if (has_bounds(constraints)) return run_on_bounds(context, std::move(start));
  // With neither inequality rows nor bounds, the minimiser is itself the answer, provided that it
  // meets the equalities.
  if (!constraints.is_feasible(start)) return no_start();
  return minimum;
}

struct Solution {
  ActiveSetRun run;
  bool elastic;
};

/// How many rows x misses once it is moved into the bounds.
int rows_missed(const QpConstraints& constraints, std::span<const double> x) {
  // Rows are judged at the projected point, because x itself may lie outside the bounds. The count
  // ignores how large the misses are.
  const std::vector<double> inside = constraints.projected(x);
  int missed = 0;
  for (int row = 0; row < constraints.m(); ++row) {
    const double value = constraints.value(row, inside);
    const double allowance = constraints.allowance(row, inside);
    if (value < constraints.lower(row) - allowance || value > constraints.upper(row) + allowance) {
      ++missed;
    }
  }
  return missed;
}

QpExpected<Solution> solve_from_best_start(const QpContext& context, const Guess& guess) {
  std::vector<double> near;
  std::vector<double> equality_minimum;
  Attempt attempt = solve_warm(context, guess, near);
  // The cold start runs only if the warm one led nowhere. An error is passed on by the next line.
  if (attempt && !*attempt) attempt = solve_cold(context, equality_minimum);
  if (!attempt) return Unexpected{attempt.error()};
  if (*attempt) return Solution{**std::move(attempt), false};

  // The elastic mode changes the working set about once for each row that its start misses. The
  // point of a guess is nearest to the solution; without one, the origin or the minimiser on the
  // equality rows, whichever misses fewer.
  if (near.empty() || !all_finite(near)) {
    near = context.constraints.projected_origin();
    // The minimiser must miss strictly fewer rows to be taken, so a tie keeps the projected
    // origin. It is empty if the cold start went by the bounds alone or found no minimiser.
    if (!equality_minimum.empty() && all_finite(equality_minimum) &&
        rows_missed(context.constraints, equality_minimum) <
            rows_missed(context.constraints, near)) {
      near = std::move(equality_minimum);
    }
  }
  auto run = elastic_solve(context, general_rules(context.options), near);
  if (!run) return Unexpected{run.error()};
  return Solution{*std::move(run), true};
}

/// Whether a run that needed shifts went astray, as one on an unbounded problem does.
bool needs_convexifying(const ActiveSetRun& run) {
  // An infeasible verdict is final, since a shift changes the objective and not the constraints. A
  // run that ended at the iteration limit is tried again if it needed a shift.
  return run.largest_shift > 0.0 && run.status != QpStatus::Optimal &&
         run.status != QpStatus::Infeasible;
}

QpResult to_result(const QpProblem& problem, Solution solution) {
  ActiveSetRun& run = solution.run;
  const SlotStatuses& statuses = run.iterate.statuses;
  QpResult result;
  result.status = run.status;
  result.x = std::move(run.iterate.x);
  result.lambda.assign(run.multipliers.begin(), run.multipliers.begin() + problem.m);
  // The result's z has the opposite sign to the bound multipliers. Subtracting from 0.0 turns a
  // zero multiplier into 0, where a plain minus would give −0.
  for (int i = 0; i < problem.n; ++i) result.z.push_back(0.0 - run.multipliers[problem.m + i]);
  result.working_set.constraints.assign(statuses.begin(), statuses.begin() + problem.m);
  result.working_set.bounds.assign(statuses.begin() + problem.m, statuses.end());
  // Uses the caller's Hessian, so the shifts do not enter the objective.
  result.objective = qp_objective(problem, result.x);
  result.hessian_shift = run.hessian_shift;
  result.elastic = solution.elastic;
  result.working_set_changes = run.working_set_changes;
  result.schur_updates = run.schur_updates;
  return result;
}

QpExpected<void> validate(const QpProblem& problem, const Guess& guess) {
  // With no working set there is no guess to check, and the result of validate_qp stands.
  if (auto valid = validate_qp(problem); !valid || guess.working_set == nullptr) return valid;
  if (auto valid = validate_working_set(*guess.working_set, problem.n, problem.m); !valid) {
    return valid;
  }
  if (guess.x != nullptr && std::ssize(*guess.x) != problem.n) {
    return qp_failure(QpError::Kind::WarmStartDimensionMismatch,
                      fmt::format("ws.x.len() = {} but n = {}", guess.x->size(), problem.n));
  }
  return {};
}

QpExpected<QpResult> solve(QpFactor& factor, const QpProblem& problem, const Guess& guess,
                           const QpOptions& options) {
  // Comes before the constraints are built, as their constructor relies on matching sizes.
  if (auto valid = validate(problem, guess); !valid) return Unexpected{valid.error()};
  const auto start_time = std::chrono::steady_clock::now();
  const int earlier_factorizations = factor.factorizations();

  const QpConstraints constraints(problem, options.feasibility_tol);
  // The shifted Hessians go into this copy. The caller's problem keeps the original, which is the
  // base of each shift and of the reported objective.
  QpProblem convexified = problem;
  const QpContext context{convexified, constraints, options, factor};
  double shift = 0.0;
  auto solution = solve_from_best_start(context, guess);
  for (int retry = 0; retry < options.max_shifts; ++retry) {
    if (!solution || !needs_convexifying(solution->run)) break;
    // The shift is a running total applied to the original Hessian. If the first round needed 0.01
    // and the second 0.5, the third solves with H + 0.51·I.
    shift += solution->run.largest_shift;
    convexified.h = shifted_hessian(*problem.h, shift);
    solution = solve_from_best_start(context, guess);
  }
  if (!solution) return Unexpected{solution.error()};

  QpResult result = to_result(problem, *std::move(solution));
  // The last run may have shifted the already shifted Hessian. With 0.51 from the rounds and 0.01
  // from the run, the answer belongs to H + 0.52·I.
  result.hessian_shift += shift;
  // Other statuses are kept even with a shift, so an infeasible or failed run is not reported as a
  // KKT point.
  if (result.status == QpStatus::Optimal && result.hessian_shift > 0.0) {
    result.status = QpStatus::Convexified;
  }
  result.factorizations = factor.factorizations() - earlier_factorizations;
  result.elapsed = std::chrono::steady_clock::now() - start_time;
  return result;
}

}  // namespace

QpExpected<QpResult> solve_qp(QpFactor& factor, const QpProblem& problem,
                              const QpOptions& options) {
  // The empty guess makes solve_warm return at once, so the cold start comes first.
  return solve(factor, problem, {}, options);
}

QpExpected<QpResult> solve_qp(QpFactor& factor, const QpProblem& problem,
                              const QpWarmStart& warm_start, const QpOptions& options) {
  // The guess only borrows the warm start, which has to live until the call returns.
  return solve(factor, problem, {&warm_start.working_set, &warm_start.x}, options);
}

QpExpected<QpResult> solve_qp_from_working_set(QpFactor& factor, const QpProblem& problem,
                                               const WorkingSet& working_set,
                                               const QpOptions& options) {
  // The point stays null, so the start is computed from the working set.
  return solve(factor, problem, {.working_set = &working_set}, options);
}

}  // namespace velkin
