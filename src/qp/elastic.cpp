#include "qp/elastic.hpp"

#include <algorithm>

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

/// A slack that is free at 0 marks a row that depends on the others. Its multiplier is then the
/// penalty, which theirs must cancel. Going on without such rows gives multipliers of natural size.
ActiveSetRun finish_without(const QpContext& context, PivotRules rules,
                            std::span<const int> redundant, ActiveSetRun elastic) {
  QpIterate start = elastic.iterate;
  for (const int row : redundant) start.statuses[row] = Inactive;
  RefactoringKkt kkt(context);
  auto run = active_set_loop(context, kkt, rules, std::move(start));
  if (!run || run->status != QpStatus::Optimal) return elastic;

  run->working_set_changes += elastic.working_set_changes;
  return *std::move(run);
}

}  // namespace

QpExpected<ActiveSetRun> elastic_solve(const QpContext& context, PivotRules rules,
                                       std::span<const double> near) {
  const auto& [problem, original, options, factor] = context;
  const ElasticProblem elastic(problem, options.elastic_penalty);
  const QpConstraints constraints(elastic.view(), options.feasibility_tol);
  const QpContext elastic_context{elastic.view(), constraints, options, factor};
  const auto run_from = [&](QpIterate start) {
    RefactoringKkt kkt(elastic_context);
    return active_set_loop(elastic_context, kkt, rules, std::move(start));
  };
  const std::vector<double> origin = original.projected_origin();
  auto run = run_from(elastic_start(original, near.empty() ? origin : near, false));
  if (!run && run.error().inertia_failure) run = run_from(elastic_start(original, origin, true));
  if (!run) return run;

  if (run->status == QpStatus::Optimal && needs_slack(original, run->iterate.x)) {
    run->status = QpStatus::Infeasible;
  }
  const std::vector<int> redundant = rows_with_free_slack(original, run->iterate.statuses);
  run->iterate.x.resize(problem.n);
  run->iterate.statuses.resize(original.slots());
  run->multipliers.resize(original.slots());
  if (run->status != QpStatus::Optimal || redundant.empty()) return run;
  return finish_without(context, rules, redundant, *std::move(run));
}

}  // namespace velkin
