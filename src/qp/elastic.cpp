#include "qp/elastic.hpp"

#include <algorithm>

#include "qp/bordered_kkt.hpp"
#include "qp/kkt.hpp"

namespace velkin {
namespace {

using enum WorkingSetStatus;

template <class T>
std::vector<T> extended(std::span<const T> head, int count, T value) {
  std::vector<T> all(head.begin(), head.end());
  all.resize(head.size() + count, value);
  return all;
}

/// Owns the data of the problem in (x, p, q).
class ElasticProblem {
 public:
  ElasticProblem(const QpProblem& original, double penalty)
      : g_(extended(original.g, 2 * original.m, penalty)),
        xl_(extended(original.xl, 2 * original.m, 0.0)),
        xu_(extended(original.xu, 2 * original.m, kAbsentBound)),
        view_(original) {
    view_.n = original.n + 2 * original.m;
    view_.h = widened(*original.h);
    view_.a = with_slack_columns(*original.a);
    view_.g = g_;
    view_.xl = xl_;
    view_.xu = xu_;
  }
  ElasticProblem(const ElasticProblem&) = delete;
  ElasticProblem& operator=(const ElasticProblem&) = delete;

  [[nodiscard]] const QpProblem& view() const { return view_; }

 private:
  [[nodiscard]] std::shared_ptr<const SymTMatrix> widened(const SymTMatrix& h) const {
    const auto space = SymTMatrixSpace::create(view_.n, {h.irows().begin(), h.irows().end()},
                                               {h.jcols().begin(), h.jcols().end()});
    return std::make_shared<SymTMatrix>(space, h.values());
  }

  [[nodiscard]] std::shared_ptr<const GenTMatrix> with_slack_columns(const GenTMatrix& a) const {
    std::vector<int> rows(a.irows().begin(), a.irows().end());
    std::vector<int> cols(a.jcols().begin(), a.jcols().end());
    std::vector<double> values(a.values().begin(), a.values().end());
    for (int row = 1; row <= a.n_rows(); ++row) {
      rows.insert(rows.end(), {row, row});
      cols.insert(cols.end(), {a.n_cols() + row, a.n_cols() + a.n_rows() + row});
      values.insert(values.end(), {1.0, -1.0});
    }
    return std::make_shared<GenTMatrix>(
        GenTMatrixSpace::create(a.n_rows(), view_.n, std::move(rows), std::move(cols)), values);
  }

  std::vector<double> g_;
  std::vector<double> xl_;
  std::vector<double> xu_;
  QpProblem view_;
};

/// x, moved into the bounds, with the slacks that the rows need there. With `free_every_row`,
/// every active row has a free slack of its own, so the working set is linearly independent.
/// Without it, a row that x already meets keeps its slacks at 0: near a solution that saves a
/// change of the working set for nearly every row, but the working set may be dependent.
QpIterate elastic_start(const QpConstraints& original, std::span<const double> x,
                        bool free_every_row) {
  const int n = original.n();
  const int m = original.m();
  QpIterate start = original.classify(original.projected(x));
  original.snap(start);
  start.x.resize(n + 2 * m, 0.0);
  start.statuses.resize(m + n + 2 * m, AtLower);

  for (int row = 0; row < m; ++row) {
    const double value = original.value(row, start.x);
    const bool too_high = value > original.upper(row);
    WorkingSetStatus& status = start.statuses[row];
    if (status != Equality) {
      status = too_high ? AtUpper : value < original.lower(row) ? AtLower : Inactive;
    }
    if (!is_active(status)) continue;
    const double miss = std::abs(value - original.target(row, status));
    if (!free_every_row && miss <= original.allowance(row, start.x)) continue;
    const int slack = n + row + (too_high ? m : 0);
    start.x[slack] = miss;
    start.statuses[m + slack] = Inactive;
  }
  return start;
}

bool needs_slack(const QpConstraints& original, std::span<const double> x) {
  const std::span<const double> p = x.subspan(original.n());
  const std::span<const double> q = p.subspan(original.m());
  for (int row = 0; row < original.m(); ++row) {
    if (std::max(p[row], q[row]) > original.allowance(row, x)) return true;
  }
  return false;
}

std::vector<int> rows_with_free_slack(const QpConstraints& original, const SlotStatuses& statuses) {
  const auto p = statuses.begin() + original.slots();
  const auto q = p + original.m();
  std::vector<int> rows;
  for (int row = 0; row < original.m(); ++row) {
    if (!is_active(p[row]) || !is_active(q[row])) rows.push_back(row);
  }
  return rows;
}

/// The rows and bounds of a problem, with the objective ½·w·‖x‖² in place of its own. With w this
/// small beside the penalty, the elastic form of this problem weighs the violation alone, unless a
/// point that meets the rows lies beyond 1e14 in units of their gradients.
class PhaseOne {
 public:
  PhaseOne(const QpProblem& original, double penalty)
      : g_(original.n, 0.0),
        h_(shifted_hessian(SymTMatrix(SymTMatrixSpace::create(original.n, {}, {})),
                           kPhaseOneWeight * penalty)),
        view_(original) {
    view_.h = h_;
    view_.g = g_;
    view_.hessian_inertia = HessianInertia::PositiveDefinite;
  }
  PhaseOne(const PhaseOne&) = delete;
  PhaseOne& operator=(const PhaseOne&) = delete;

  [[nodiscard]] const QpProblem& view() const { return view_; }

 private:
  static constexpr double kPhaseOneWeight = 1e-14;

  std::vector<double> g_;
  std::shared_ptr<const SymTMatrix> h_;
  QpProblem view_;
};

/// A run of the elastic form of a problem with the rows and bounds of the context's, cut back to
/// its variables and slots.
struct ElasticRun {
  ActiveSetRun run;
  /// Rows with a slack that is free at 0, which depend on the others. The multiplier of such a row
  /// is the penalty, which theirs must cancel.
  std::vector<int> redundant;
};

QpExpected<ElasticRun> run_elastic(const QpContext& context, const QpProblem& problem,
                                   PivotRules rules, std::span<const double> near) {
  const QpConstraints& original = context.constraints;
  const ElasticProblem elastic(problem, context.options.elastic_penalty);
  const QpConstraints constraints(elastic.view(), context.options.feasibility_tol);
  const QpContext elastic_context{elastic.view(), constraints, context.options, context.factor};
  const auto run_from = [&](QpIterate start) {
    BorderedKkt kkt(elastic_context);
    return active_set_loop(elastic_context, kkt, rules, std::move(start));
  };
  const std::vector<double> origin = original.projected_origin();
  auto run = run_from(elastic_start(original, near.empty() ? origin : near, false));
  if (!run && run.error().inertia_failure) run = run_from(elastic_start(original, origin, true));
  if (!run) return Unexpected{run.error()};

  if (run->status == QpStatus::Optimal && needs_slack(original, run->iterate.x)) {
    run->status = QpStatus::Infeasible;
  }
  std::vector<int> redundant = rows_with_free_slack(original, run->iterate.statuses);
  ElasticRun cut{*std::move(run), std::move(redundant)};
  cut.run.iterate.x.resize(problem.n);
  cut.run.iterate.statuses.resize(original.slots());
  cut.run.multipliers.resize(original.slots());
  return cut;
}

/// The problem solved from the point of an elastic run that meets the rows, without the rows that
/// depend on the others, which would make the working set singular.
QpExpected<ActiveSetRun> solve_from(const QpContext& context, PivotRules rules,
                                    const ElasticRun& feasible) {
  QpIterate start = feasible.run.iterate;
  for (const int row : feasible.redundant) start.statuses[row] = Inactive;
  BorderedKkt kkt(context);
  auto run = active_set_loop(context, kkt, rules, std::move(start));
  if (run) run->working_set_changes += feasible.run.working_set_changes;
  return run;
}

}  // namespace

QpExpected<ActiveSetRun> elastic_solve(const QpContext& context, PivotRules rules,
                                       std::span<const double> near) {
  auto elastic = run_elastic(context, context.problem, rules, near);
  if (!elastic) return Unexpected{elastic.error()};
  ActiveSetRun& run = elastic->run;

  if (run.status == QpStatus::Infeasible) {
    // A steep objective may outweigh the penalty of a row that can be met. Whether any point meets
    // the rows is a question for the constraints alone.
    const PhaseOne phase_one(context.problem, context.options.elastic_penalty);
    const auto nearest = run_elastic(context, phase_one.view(), rules, near);
    if (!nearest) return Unexpected{nearest.error()};
    if (nearest->run.status == QpStatus::Infeasible) return std::move(run);
    if (nearest->run.status != QpStatus::Optimal) return nearest->run;
    auto solved = solve_from(context, rules, *nearest);
    if (solved) solved->working_set_changes += run.working_set_changes;
    return solved;
  }
  if (run.status != QpStatus::Optimal || elastic->redundant.empty()) return std::move(run);

  // Going on without the dependent rows gives multipliers of natural size.
  auto solved = solve_from(context, rules, *elastic);
  if (!solved || solved->status != QpStatus::Optimal) return std::move(run);
  return *std::move(solved);
}

}  // namespace velkin
